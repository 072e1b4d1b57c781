// The frame shared by the program's dialogs: a body with 5 pixels of padding,
// a centred row of buttons (OK and Cancel, or OK alone), Return for OK and
// Escape for Cancel (or closing) wherever the focus is, validation on OK, and
// modality over the whole program while it is shown.
#pragma once

#include <QDialog>
#include <QMessageBox>

class QPushButton;

namespace sondrik {

// A message box over parent that waits for the user; like the dialogs, it
// has no icon of its own rather than the main window's.
void show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text);
// A question before something that cannot be taken back: Yes or Cancel,
// Cancel the default; true for Yes.
bool ask_before(QWidget* parent, const QString& title, const QString& text);

class ModalDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Buttons { ok_cancel, ok_only };

    // An empty title leaves the window's default one.
    ModalDialog(QWidget* parent, const QString& title, Buttons buttons = Buttons::ok_cancel);

    // Builds the dialog, shows it modally and returns once it is closed.
    void run();

    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

  protected:
    // Builds the body in master; returns the widget that gets the keyboard
    // focus at start and after a failed validation (nullptr: the dialog).
    virtual QWidget* body(QWidget* master) = 0;
    // Checks (and stores) the result; false keeps the dialog open.
    virtual bool validate() { return true; }
    // After this failed validation the focus goes to widget, not to the
    // widget that had it at start.
    void focus_after_failure(QWidget* widget) { _failure_focus = widget; }

    void ok();
    void cancel();
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _build();
    void _focus_initial();
    void _focus(QWidget* widget);

    Buttons _buttons;
    QWidget* _initial_focus = nullptr;
    QWidget* _failure_focus = nullptr;
    bool _built = false;
};

}  // namespace sondrik

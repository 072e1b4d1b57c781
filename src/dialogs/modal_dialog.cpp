#include "dialogs/modal_dialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace sondrik {
namespace {

constexpr int PADDING = 5;
constexpr int BUTTON_CHARACTERS = 10;

QPushButton* make_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                BUTTON_CHARACTERS +
                            2 * PADDING);
    return button;
}

// A title and a close button: these windows are neither minimised nor maximised.
constexpr Qt::WindowFlags DIALOG_FLAGS =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace

void show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent, DIALOG_FLAGS);
    box.setWindowIcon(QIcon());
    // Device names and paths come from outside: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // The keyboard comes back to the window the box was over.
    if (parent != nullptr) parent->window()->activateWindow();
}

bool ask_before(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::Cancel,
                    parent, DIALOG_FLAGS);
    box.setWindowIcon(QIcon());
    box.setTextFormat(Qt::PlainText);
    // Enter alone does not go ahead.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (parent != nullptr) parent->window()->activateWindow();
    return yes;
}

ModalDialog::ModalDialog(QWidget* parent, const QString& title, Buttons buttons)
    : QDialog(parent, DIALOG_FLAGS), _buttons(buttons) {
    if (!title.isEmpty()) setWindowTitle(title);
    // The main window's icon is its own: a dialog would inherit it.
    setWindowIcon(QIcon());
    setModal(true);
}

void ModalDialog::_build() {
    if (_built) return;
    _built = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* body_area = new QWidget(this);
    body_area->setObjectName(QStringLiteral("dialog_body"));
    body_area->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    _initial_focus = body(body_area);
    layout->addWidget(body_area, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    row->setSpacing(2 * PADDING);
    row->addStretch(1);
    ok_button = make_button(tr("OK"), this);
    ok_button->setObjectName(QStringLiteral("ok_button"));
    ok_button->setDefault(true);
    connect(ok_button, &QPushButton::clicked, this, &ModalDialog::ok);
    row->addWidget(ok_button);
    if (_buttons == Buttons::ok_cancel) {
        cancel_button = make_button(tr("Cancel"), this);
        cancel_button->setObjectName(QStringLiteral("cancel_button"));
        connect(cancel_button, &QPushButton::clicked, this, &ModalDialog::cancel);
        row->addWidget(cancel_button);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

void ModalDialog::run() {
    _build();
    // Never larger than the screen, whatever a device's text asks for:
    // a modal dialog off the screen holds the whole program.
    const QScreen* on = parentWidget() ? parentWidget()->screen() : screen();
    const QRect room = on ? on->availableGeometry() : QRect();
    if (room.isValid()) setMaximumSize(room.size());
    adjustSize();
    if (parentWidget()) {
        // Over the window that opened it, within the screen.
        const QRect over = parentWidget()->window()->frameGeometry();
        QRect placed = rect();
        placed.moveCenter(over.center());
        if (room.isValid()) {
            placed.moveRight(std::min(placed.right(), room.right()));
            placed.moveBottom(std::min(placed.bottom(), room.bottom()));
            placed.moveLeft(std::max(placed.left(), room.left()));
            placed.moveTop(std::max(placed.top(), room.top()));
        }
        move(placed.topLeft());
    }
    show();
    activateWindow();
    _focus_initial();
    exec();
    if (parentWidget()) parentWidget()->window()->activateWindow();
}

void ModalDialog::_focus_initial() {
    _focus(_initial_focus);
}

void ModalDialog::_focus(QWidget* widget) {
    (widget ? widget : this)->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::ok() {
    _failure_focus = nullptr;
    if (!validate()) {
        // A warning box may have taken the activation: take it back.
        activateWindow();
        _focus(_failure_focus ? _failure_focus : _initial_focus);
        return;
    }
    hide();
    accept();
}

void ModalDialog::cancel() {
    reject();
}

void ModalDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ok();
            return;
        case Qt::Key_Escape:
            cancel();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace sondrik

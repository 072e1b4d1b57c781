// "Search other networks…": the addresses, ranges and description URLs
// that every search also asks directly, beyond multicast's reach (a routed
// subnet, a switch or access point that filters multicast), remembered
// between runs.
#pragma once

#include <QStringList>
#include <vector>

#include "dialogs/modal_dialog.h"
#include "discovery/unicast_targets.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sondrik {

// The targets remembered, as typed, and those of them that can be read.
QStringList saved_unicast_texts();
void save_unicast_texts(const QStringList& texts);
std::vector<UnicastTarget> saved_unicast_targets();

class UnicastDialog : public ModalDialog {
    Q_OBJECT
  public:
    explicit UnicastDialog(QWidget* parent);
    // True once OK saved the list.
    bool saved() const { return _saved; }
    // Why a text was not added, in the user's language.
    static QString refusal_shown(const UnicastRefusal& refusal);

  protected:
    QWidget* body(QWidget* master) override;
    bool validate() override;

  private:
    // Adds what the entry holds; false (with the reason shown) when it
    // cannot be read.
    bool _add();
    void _update_buttons();

    QListWidget* _list = nullptr;
    QLineEdit* _entry = nullptr;
    QPushButton* _add_button = nullptr;
    QPushButton* _remove_button = nullptr;
    QLabel* _error = nullptr;
    bool _saved = false;
};

}  // namespace sondrik

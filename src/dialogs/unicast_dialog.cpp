/*
 * Keeps the list of search targets in the application settings as plain texts and lets the user
 * edit it. body() fills a list widget from the settings; adding and removing change that widget
 * alone, and nothing is stored until validate() writes all its rows back at once.
 * parse_unicast_target() judges a text twice: in _add() before it joins the list, and again in
 * saved_unicast_targets(), which turns the stored texts into targets. A refusal becomes a sentence
 * through refusal_shown().
 */
#include "dialogs/unicast_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <variant>

namespace sondrik {
namespace {

const QString UNICAST_KEY = QStringLiteral("search/unicast_targets");

}  // namespace

// Each message is a clause without a final full stop, because _add() sets it into "Not added:
// %1.". Where two values go in, they are passed to one arg() call: it fills both places in one
// pass, so a "%2" inside the typed text is not replaced by the detail.
QString UnicastDialog::refusal_shown(const UnicastRefusal& refusal) {
    using Reason = UnicastRefusal::Reason;
    const QString text = QString::fromStdString(refusal.text);
    // What the detail holds depends on the reason: a count for too_many, the range meant for
    // not_its_start, the addresses at fault for unaskable_in_range. The other messages leave it
    // out.
    const QString detail = QString::fromStdString(refusal.detail);
    const QString examples =
        tr("an address such as 10.0.5.20, a range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, or "
           "a description URL such as http://10.0.5.20:49152/description.xml");
    switch (refusal.reason) {
        case Reason::empty:
            return tr("nothing typed (%1)").arg(examples);
        case Reason::control_character:
            return tr("the text holds a control character (%1)").arg(examples);
        case Reason::scheme:
            return tr("“%1”: only http and https URLs are fetched").arg(text);
        case Reason::unreadable_url:
            return tr("“%1” is not a URL that can be read").arg(text);
        case Reason::url_host:
            return tr("“%1”: the URL's host must be an IPv4 address a description may be fetched "
                      "from")
                .arg(text);
        case Reason::not_a_range:
            return tr("“%1” is no range (%2)").arg(text, examples);
        case Reason::too_many:
            // A /22 leaves 32 - 22 = 10 bits for hosts, and 2^10 = 1024; a /21 would already hold
            // 2048.
            return tr("“%1” holds %2 addresses; a range may hold 1024 at most (a /22)")
                .arg(text, detail);
        case Reason::ends_before_begins:
            return tr("“%1”: the range ends before it begins").arg(text);
        case Reason::not_its_start:
            return tr("“%1” does not begin its range; that range is %2").arg(text, detail);
        case Reason::unaskable_in_range:
            return tr("“%1” holds %2, which cannot be asked (loopback, multicast or broadcast)")
                .arg(text, detail);
        case Reason::not_an_address:
            return tr("“%1” is no address (%2)").arg(text, examples);
        case Reason::unaskable:
            return tr("“%1” cannot be asked (loopback, multicast or broadcast)").arg(text);
    }
    return text;
}

QStringList saved_unicast_texts() {
    // With nothing stored yet the value is invalid and converts to an empty list.
    return QSettings().value(UNICAST_KEY).toStringList();
}

void save_unicast_texts(const QStringList& texts) {
    QSettings().setValue(UNICAST_KEY, texts);
}

std::vector<UnicastTarget> saved_unicast_targets() {
    std::vector<UnicastTarget> targets;
    // A setting edited by hand may hold what the dialog would refuse: it is
    // left out.
    for (const QString& text : saved_unicast_texts()) {
        auto target = parse_unicast_target(text.toStdString());
        if (auto* read = std::get_if<UnicastTarget>(&target)) targets.push_back(std::move(*read));
    }
    return targets;
}

UnicastDialog::UnicastDialog(QWidget* parent) : ModalDialog(parent, tr("Search other networks")) {}

QWidget* UnicastDialog::body(QWidget* master) {
    auto* layout = new QGridLayout(master);
    auto* intro = new QLabel(
        tr("Multicast stops at routers, and Wi-Fi access points, switches and VLANs may filter "
           "it. Each search also asks these directly: an address (10.0.5.20), a range of "
           "1024 addresses at most (10.0.5.0/24 or 10.0.5.10-10.0.5.50) or a description URL "
           "(http://10.0.5.20:49152/description.xml)."),
        master);
    intro->setWordWrap(true);
    layout->addWidget(intro, 0, 0, 1, 2);

    _list = new QListWidget(master);
    _list->setObjectName(QStringLiteral("unicast_list"));
    _list->setAccessibleName(tr("Addresses searched directly"));
    // Listed as stored, without parsing, so a text that saved_unicast_targets() leaves out still
    // shows here and can be removed.
    _list->addItems(saved_unicast_texts());
    layout->addWidget(_list, 1, 0, 3, 1);

    _remove_button = new QPushButton(tr("&Remove"), master);
    _remove_button->setObjectName(QStringLiteral("unicast_remove"));
    // Keeps Enter from pressing this button as a dialog's automatic default.
    _remove_button->setAutoDefault(false);
    layout->addWidget(_remove_button, 1, 1);

    _entry = new QLineEdit(master);
    _entry->setObjectName(QStringLiteral("unicast_entry"));
    _entry->setAccessibleName(tr("Address, range or URL to add"));
    _entry->setPlaceholderText(QStringLiteral("10.0.5.0/24"));
    layout->addWidget(_entry, 4, 0);
    _add_button = new QPushButton(tr("&Add"), master);
    _add_button->setObjectName(QStringLiteral("unicast_add"));
    _add_button->setAutoDefault(false);
    layout->addWidget(_add_button, 4, 1);

    _error = new QLabel(master);
    _error->setObjectName(QStringLiteral("unicast_error"));
    _error->setWordWrap(true);
    // The message quotes what was typed; as plain text, markup in it is shown and not rendered.
    _error->setTextFormat(Qt::PlainText);
    _error->hide();
    layout->addWidget(_error, 5, 0, 1, 2);

    connect(_add_button, &QPushButton::clicked, this, [this] {
        // The result is not needed here: after a refusal the text stays in the entry, and the
        // focus goes back there either way.
        _add();
        _entry->setFocus();
    });
    connect(_remove_button, &QPushButton::clicked, this, [this] {
        // Deleting an item also takes it out of its list widget; with no current item this deletes
        // null, which does nothing.
        delete _list->currentItem();
        _update_buttons();
    });
    connect(_entry, &QLineEdit::textChanged, this, [this] {
        _error->hide();
        _update_buttons();
    });
    connect(_list, &QListWidget::currentRowChanged, this, [this] { _update_buttons(); });
    // Sets the first state, once all the widgets it reads exist.
    _update_buttons();
    focus_after_failure(_entry);
    return _entry;
}

bool UnicastDialog::_add() {
    const QString text = _entry->text().trimmed();
    // A blank entry counts as success, so that OK is not held up when nothing is typed.
    if (text.isEmpty()) return true;
    const auto target = parse_unicast_target(text.toStdString());
    if (const UnicastRefusal* refusal = std::get_if<UnicastRefusal>(&target)) {
        _error->setText(tr("Not added: %1.").arg(refusal_shown(*refusal)));
        _error->show();
        return false;
    }
    // Compares texts, not targets: two spellings of one address both stay. A duplicate is not
    // added again, but the entry is cleared as if it were.
    if (_list->findItems(text, Qt::MatchExactly).isEmpty()) _list->addItem(text);
    _entry->clear();
    _update_buttons();
    return true;
}

void UnicastDialog::_update_buttons() {
    _add_button->setEnabled(!_entry->text().trimmed().isEmpty());
    _remove_button->setEnabled(_list->currentItem() != nullptr);
}

bool UnicastDialog::validate() {
    // What is still typed in the entry is added first: OK takes it too.
    if (!_add()) return false;
    QStringList texts;
    for (int row = 0; row < _list->count(); ++row) texts << _list->item(row)->text();
    save_unicast_texts(texts);
    // Set even when the list is unchanged.
    _saved = true;
    return true;
}

}  // namespace sondrik

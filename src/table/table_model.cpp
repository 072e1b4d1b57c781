/*
 * Turns the found devices into the rows, texts, colours and custom roles that the table view
 * paints. Each section has two lists sorted by key, one of everything listed and one of what the
 * filter lets through, and both hold the same shared row objects; a changed device gets a new row
 * object in place of the old. View row numbers are worked out from the sizes of the filtered
 * lists, so those lists change only between the begin and end calls of an insert, removal or
 * reset. Calls carry a generation number, and data from an older one is dropped. Counts of models
 * and the notes of changed addresses are brought up to date before a row is built, because its
 * name, icon and note are read from them.
 */
#include "table/table_model.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <chrono>

#include "discovery/admission.h"
#include "discovery/search_report.h"
#include "discovery/text_util.h"
#include "ui/shown_text.h"

namespace sondrik {
namespace {

const QColor WHITE("white");
const QColor BLACK("black");
// The text of a gone device's row: greyed, and still readable on both
// stripes (5.7 : 1 on white, 5.0 : 1 on the striped rows).
const QColor GONE_TEXT("#5f6368");

QString shown(const std::string& text) {
    return shown_text(QString::fromStdString(text));
}

// A cell never needs more than this; the view cuts it to its width, the
// tooltip has it whole.
constexpr qsizetype CELL_CHARACTERS = 300;
// A tooltip's line breaks a longer run of text that has no space to wrap at.
constexpr qsizetype TOOLTIP_RUN = 80;

// The tooltip as rich text made from plain text: nothing in it is markup.
QString tooltip_html(const QString& plain) {
    // A run counts characters since the last space. With no space in sight the break goes in
    // before the 81st character, which then starts a new run of 1. A low surrogate never gets a
    // break before it, as that would split the pair; the break waits for the next character.
    QString broken;
    broken.reserve(plain.size() + plain.size() / TOOLTIP_RUN);
    qsizetype run = 0;
    for (const QChar c : plain) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > TOOLTIP_RUN && !c.isLowSurrogate()) {
            broken += QLatin1Char('\n');
            run = 1;
        }
        broken += c;
    }
    // The conversion escapes markup characters and turns each break put in above, and the one
    // before a note, into a line break of the rich text.
    return Qt::convertFromPlainText(broken, Qt::WhiteSpaceNormal);
}

// The icon of a name cell: a warning for a shared address, a stop sign for a
// device that has gone, and for a unit given new settings from here an
// arrow while it is awaited at its new address, a tick once it is there;
// side by side when several hold. Each combination is drawn once.
QIcon state_icon(bool shared, bool gone, ChangeMark changed) {
    static const QStyle::StandardPixmap marks[] = {QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_BrowserStop, QStyle::SP_ArrowRight,
                                                   QStyle::SP_DialogApplyButton};
    const bool shown[] = {shared, gone, changed == ChangeMark::waiting,
                          changed == ChangeMark::arrived};
    // Each mark that holds sets its own bit, so the key names the combination: shared and waiting
    // set bits 0 and 2, which gives 5. The caller asks for no icon when nothing holds, so key 0
    // does not get here; it would make a pixmap of negative width.
    int key = 0;
    for (int i = 0; i < 4; ++i)
        if (shown[i]) key |= 1 << i;
    // Kept for the life of the process, so the pictures stay those of the style in use when each
    // was first drawn.
    static std::map<int, QIcon> made;
    if (const auto at = made.find(key); at != made.end()) return at->second;
    QList<QIcon> icons;
    for (int i = 0; i < 4; ++i)
        if (shown[i]) icons << QApplication::style()->standardIcon(marks[i]);
    if (icons.size() == 1) return made[key] = icons.front();
    const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    // Each icon is followed by a gap of 2 pixels except the last: three icons with a side of 16
    // make 3 * 18 - 2 = 52 pixels.
    QPixmap pixmap(static_cast<int>(icons.size()) * (side + 2) - 2, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (qsizetype i = 0; i < icons.size(); ++i)
        painter.drawPixmap(static_cast<int>(i) * (side + 2), 0, icons[i].pixmap(side, side));
    painter.end();
    return made[key] = QIcon(pixmap);
}

// What the name cell says of a unit given new settings from here.
QString changed_note(ChangeMark mark, const std::string& address) {
    switch (mark) {
        case ChangeMark::waiting:
            return SondrikTableModel::tr("Changed to %1, waiting for it to announce itself.")
                .arg(shown(address));
        case ChangeMark::arrived:
            return SondrikTableModel::tr("Changed to %1: at its new address.").arg(shown(address));
        case ChangeMark::none:
            break;
    }
    return QString();
}

// What the name cell says beyond the name.
QString device_note(const ListedDevice& device) {
    // The first three sentences exclude each other, and the foreign LOCATION wins over the other
    // two. The later ones are added independently, so one device can have several, joined by
    // spaces; with none the note is empty, and the tooltip is then the cell's text alone.
    QStringList parts;
    if (device.pointed_to)
        parts << SondrikTableModel::tr(
                     "Its LOCATION named another host, %1: nothing was fetched from there, and "
                     "it is listed by its model and the address it answered from.")
                     .arg(shown(*device.pointed_to));
    else if (device.tag == RowTag::not_local)
        parts << SondrikTableModel::tr(
            "Its description could not be fetched: it is listed by its model and address.");
    else if (!device.offers_web_page())
        parts << SondrikTableModel::tr("It offers no web page.");
    if (!device.also_announced_from.empty()) {
        // The number of others is handed to tr as well, so that a translation can choose its
        // plural form.
        QStringList others;
        for (const std::string& host : device.also_announced_from) others << shown(host);
        parts << SondrikTableModel::tr(
                     "Its UUID is also announced from %1, while it still answers here.", nullptr,
                     static_cast<int>(others.size()))
                     .arg(others.join(QStringLiteral(", ")));
    }
    if (!device.shares_address_with.empty()) {
        QStringList others;
        for (const std::string& uuid : device.shares_address_with) others << shown(uuid);
        parts << SondrikTableModel::tr("Address %1 is also answered by %2.", nullptr,
                                       static_cast<int>(others.size()))
                     .arg(shown(shown_address(device)), others.join(QStringLiteral(", ")));
    }
    if (device.gone_since) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(device.gone_since->time_since_epoch())
                .count();
        // Local time without a date.
        const QString time =
            QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm"));
        parts << SondrikTableModel::tr("gone since %1").arg(time);
    }
    return parts.join(QLatin1Char(' '));
}

// The legacy block's rows above its devices: two blank rows and its header.
constexpr int LEGACY_BLOCK_HEAD = 3;

// Where a row goes in a sorted list of rows.
template <typename Rows>
auto sorted_place(Rows& rows, const std::string& key) {
    // Needs the rows sorted by key, and gives the first one whose key is not less than the one
    // asked for. A new row therefore goes in before rows with an equal key, and a search for a
    // particular row has to walk on through the equal keys.
    return std::lower_bound(rows.begin(), rows.end(), key,
                            [](const auto& row, const std::string& k) { return row->key < k; });
}

bool optional_column(int column) {
    return column >= SondrikTableModel::FIRST_OPTIONAL_COLUMN &&
           column < SondrikTableModel::COLUMNS;
}

// The header rows name the optional columns as the view's header does.
QString optional_title(int column) {
    switch (column) {
        case SondrikTableModel::ADDRESS_COLUMN:
            return SondrikTableModel::tr("Address");
        case SondrikTableModel::MODEL_COLUMN:
            return SondrikTableModel::tr("Model");
        case SondrikTableModel::FIRMWARE_COLUMN:
            return SondrikTableModel::tr("Firmware");
        case SondrikTableModel::UUID_COLUMN:
            return SondrikTableModel::tr("UUID");
        case SondrikTableModel::ADAPTER_COLUMN:
            return SondrikTableModel::tr("Adapter");
        case SondrikTableModel::SERIAL_COLUMN:
            return SondrikTableModel::tr("Serial number");
        default:
            return QString();
    }
}

}  // namespace

bool SondrikTableModel::Row::matches(const QString& filter) const {
    // The filter looks at the texts as shown, so it finds what the user can read. Firmware, serial
    // number and adapter are not searched, and the adapter is therefore not looked up for the
    // filter's sake.
    for (const QString* field : {&name, &address, &link, &model, &uuid})
        if (field->contains(filter, Qt::CaseInsensitive)) return true;
    return false;
}

QString SondrikTableModel::_text(const Row& row, int column) const {
    switch (column) {
        case NAME_COLUMN:
            return row.name;
        case LINK_COLUMN:
            return row.link;
        case ADDRESS_COLUMN:
            return row.address;
        case MODEL_COLUMN:
            return row.model;
        case FIRMWARE_COLUMN:
            return row.firmware;
        case UUID_COLUMN:
            return row.uuid;
        case SERIAL_COLUMN:
            return row.serial;
        case ADAPTER_COLUMN:
            // Looked up when the cell is first asked for, then remembered in the row, even when
            // the answer is empty. A row made anew starts without it and asks again. Without a
            // lookup function the text is empty.
            if (!row.adapter) row.adapter = _adapter_of ? _adapter_of(*row.device) : QString();
            return *row.adapter;
        default:
            return QString();
    }
}

SondrikTableModel::SondrikTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int SondrikTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The legacy block counts for nothing while it has no shown device. With 3 SSDP and 2 legacy
    // devices there are 1 + 3 + 3 + 2 = 9 rows.
    const int legacy = _legacy.empty() ? 0 : LEGACY_BLOCK_HEAD + static_cast<int>(_legacy.size());
    return 1 + ssdp_row_count() + legacy;
}

int SondrikTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

// The one place that says what a view row is. With 3 SSDP and 2 legacy devices, row 0 is the top
// header, 1 to 3 are SSDP, 4 and 5 blank, 6 the legacy header, and 7 and 8 legacy at positions 0
// and 1. It does not check the upper end, so the row has to be below rowCount(). The row pointer
// is set for device rows alone, and belongs to the list.
SondrikTableModel::Located SondrikTableModel::_locate(int row) const {
    if (row <= 0) return {Place::top_header};
    const int ssdp = ssdp_row_count();
    if (row <= ssdp) return {Place::ssdp, _ssdp[static_cast<std::size_t>(row - 1)].get(), row - 1};
    const int header = _legacy_header_row();
    if (row < header) return {Place::blank};
    if (row == header) return {Place::legacy_header};
    const int position = row - header - 1;
    return {Place::legacy, _legacy[static_cast<std::size_t>(position)].get(), position};
}

DeviceList::Entry SondrikTableModel::device_at(int row) const {
    const Located at = _locate(row);
    // A legacy device gives null here; entry_at gives the devices of both sections.
    return at.place == Place::ssdp ? at.row->device : nullptr;
}

DeviceList::Entry SondrikTableModel::entry_at(int row) const {
    if (row >= rowCount()) return nullptr;
    const Located at = _locate(row);
    return at.row ? at.row->device : nullptr;
}

// Turns a device's number, counted over the shown devices without headers and blanks, into its
// view row; device_index goes the other way. With 3 SSDP and 2 legacy devices, number 3 is the
// first legacy one: 6 + 1 + 0 = row 7, and row 7 gives 3 + 0 = 3 again. Both answer -1 when out of
// range. The numbers follow the order of shown_devices().
int SondrikTableModel::device_row(int n) const {
    const int ssdp = ssdp_row_count();
    if (n < 0 || n >= ssdp + legacy_row_count()) return -1;
    return n < ssdp ? 1 + n : _legacy_header_row() + 1 + (n - ssdp);
}

int SondrikTableModel::device_index(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    const Located at = _locate(row);
    if (at.place == Place::ssdp) return at.position;
    if (at.place == Place::legacy) return ssdp_row_count() + at.position;
    return -1;
}

int SondrikTableModel::section_header_row(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    const Located at = _locate(row);
    if (at.place == Place::ssdp) return 0;
    if (at.place == Place::legacy) return _legacy_header_row();
    return -1;
}

bool SondrikTableModel::is_header_row(int row) const {
    if (row < 0 || row >= rowCount()) return false;
    const Place place = _locate(row).place;
    return place == Place::top_header || place == Place::legacy_header;
}

Qt::ItemFlags SondrikTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Header and blank rows stay enabled: their texts keep their colour.
    return is_device_row(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                      : Qt::ItemIsEnabled;
}

QVariant SondrikTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case NAME_COLUMN:
            return tr("Name");
        case LINK_COLUMN:
            return tr("Link");
        case BUTTONS_COLUMN:
            return tr("Actions");
        default:
            return optional_title(section);  // empty for the separators
    }
}

QVariant SondrikTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMNS) return {};
    const Located at = _locate(index.row());
    const int column = index.column();
    const bool header = at.place == Place::top_header || at.place == Place::legacy_header;
    const bool device = at.place == Place::ssdp || at.place == Place::legacy;
    // Decides the bold name, the underlined and coloured link, and the pointer over it. LinkRole
    // does not depend on it and gives the target for every device row.
    const bool clickable = device && at.row->device->offers_web_page();
    const bool optional = optional_column(column);
    const bool label = column == NAME_COLUMN || column == LINK_COLUMN || optional;

    // Relies on the order of its tests: the optional columns are answered first, and the roles ask
    // for label columns only, so in a header row what is neither optional nor the name must be the
    // link. Blank rows give an empty text.
    auto text = [&]() -> QString {
        if (header && optional) return optional_title(column);
        if (at.place == Place::top_header)
            return column == NAME_COLUMN ? tr("SSDP Devices") : tr("URL");
        if (at.place == Place::legacy_header)
            return column == NAME_COLUMN ? tr("Legacy Protocol Devices") : tr("URL");
        if (device) return _text(*at.row, column);
        return QString();
    };

    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            if (!label) return {};
            const QString shown = text();
            if (shown.size() <= CELL_CHARACTERS) return shown;
            // A text of 301 characters or more keeps 299 and gets an ellipsis, 300 in all. If the
            // 299th is the first half of a surrogate pair it goes too, so that no half character
            // is shown.
            qsizetype keep = CELL_CHARACTERS - 1;
            if (shown.at(keep - 1).isHighSurrogate()) --keep;
            return QString(shown.left(keep) + QChar(0x2026));
        }
        case Qt::ToolTipRole: {
            // The whole text of a device's cell; the view shows it only
            // where the cell cuts the text short, unless there is a note.
            QString full = device && label ? text() : QString();
            if (device && column == NAME_COLUMN && !at.row->note.isEmpty())
                full += QLatin1Char('\n') + at.row->note;
            return full.isEmpty() ? QVariant() : QVariant(tooltip_html(full));
        }
        case NoteRole:
            return device && column == NAME_COLUMN ? QVariant(at.row->note) : QVariant();
        case EndKeptRole:
            // Asks the view to keep the end of the text when it cuts it: for a UUID, and for a
            // name that ends with the end of its UUID, since that end is what tells like units
            // apart.
            return device && (column == UUID_COLUMN || (column == NAME_COLUMN && at.row->end_kept));
        case Qt::DecorationRole: {
            if (!device || column != NAME_COLUMN) return {};
            // A warning for an address shared, and for a UUID that another
            // address announces too.
            const bool shared = !at.row->device->shares_address_with.empty() ||
                                !at.row->device->also_announced_from.empty();
            const bool gone = at.row->device->gone_since.has_value();
            if (!shared && !gone && at.row->changed == ChangeMark::none) return {};
            return state_icon(shared, gone, at.row->changed);
        }
        case Qt::BackgroundRole:
            // Stripes go by the position within the section, not by the view row, so the legacy
            // block starts white whatever number of SSDP rows stands above it.
            if (header) return QColor(HEADER_COLOR);
            // The first row of each section is white, the second striped.
            if (device && at.position % 2 == 1) return QColor(EVEN_ROW_COLOR);
            return WHITE;
        case Qt::ForegroundRole:
            // Tested before the link colour, so the link of a gone device is grey too, though it
            // stays underlined if it offers a web page.
            if (device && at.row->device->gone_since) return GONE_TEXT;
            return column == LINK_COLUMN && clickable ? QColor(LINK_COLOR) : BLACK;
        case Qt::FontRole: {
            const bool bold = column == NAME_COLUMN && clickable;
            const bool underline = column == LINK_COLUMN && clickable;
            if (!bold && !underline) return {};
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setBold(bold);
            font.setUnderline(underline);
            return font;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (header ? Qt::AlignHCenter : Qt::AlignLeft));
        case TagRole:
            switch (at.place) {
                case Place::top_header:
                    return QString::fromLatin1(HEADER_TAG);
                case Place::legacy_header:
                    // Its buttons column is tagged blank.
                    return QString::fromLatin1(column == BUTTONS_COLUMN ? BLANK_LINE_TAG
                                                                        : ADDITIONAL_HEADER_TAG);
                case Place::blank:
                    return QString::fromLatin1(BLANK_LINE_TAG);
                default:
                    // Just the two device places are left here, so the row pointer is set.
                    return at.row->tag;
            }
        case LinkRole:
            return device && column == LINK_COLUMN ? QVariant(at.row->link_target) : QVariant();
        case KindRole: {
            // The order of the tests matters. Label columns are labels in every row, blank ones
            // included; the spacer columns are separators outside the blank rows; buttons exist
            // for SSDP devices alone. The rest stays plain area, such as the buttons column of a
            // legacy device.
            CellKind kind = CellKind::area;
            if (label)
                kind = CellKind::label;
            else if (column != BUTTONS_COLUMN && at.place != Place::blank)
                kind = CellKind::separator;
            else if (at.place == Place::ssdp && column == BUTTONS_COLUMN)
                kind = CellKind::buttons;
            return static_cast<int>(kind);
        }
        case PointerRole:
            return column == LINK_COLUMN && clickable;
        case LineRole:
            // Separator lines are drawn in the header rows only: in the
            // separator columns, and at the left edge of each optional column.
            return header && (optional || (!label && column != BUTTONS_COLUMN));
        default:
            return {};
    }
}

// After an insert or removal the rows below it swap stripes, though nothing else of them changed,
// so the background alone is announced. The range may be empty, as when the last row of a section
// went.
void SondrikTableModel::_restriped(int first_row, int last_row) {
    if (first_row <= last_row)
        emit dataChanged(index(first_row, 0), index(last_row, COLUMNS - 1), {Qt::BackgroundRole});
}

void SondrikTableModel::add_device(const DeviceList::Entry& device, std::uint64_t generation) {
    // A late device of an earlier search is dropped. One of a newer search empties the table
    // first, so devices of two searches never stand together.
    if (generation < _generation) return;
    if (generation > _generation) clear(generation);
    const bool ssdp = device->section == DeviceSection::ssdp;
    // Both go before the row is built. If this is the second unit of its model, the tally renames
    // the first one, and the new row's name is made with the model already known as shared; the
    // arrival decides between the arrow and the tick.
    _tally(*device, +1);
    _note_arrival(*device);
    RowPtr row = _row(device);
    // The list has dropped the duplicates; the model finds the same place for
    // the row as the list did, before telling the views.
    Rows& all = ssdp ? _all_ssdp : _all_legacy;
    all.insert(sorted_place(all, row->key), row);
    if (ssdp) {
        if (device->settings != SettingsState::none) ++_maker_rows;
        _count(*device, +1);
    }
    // The row is in the full list even when the filter hides it, so that a later set_filter can
    // bring it back.
    if (_filter.isEmpty() || row->matches(_filter)) _show(row);
}

bool SondrikTableModel::_told_apart(const ListedDevice& device) const {
    // Units at one address often share their name too, whatever their model.
    return device.section == DeviceSection::ssdp && device.settings != SettingsState::none &&
           (_models.shared(device.record.server) || !device.shares_address_with.empty());
}

// The name with the end of the UUID added when the unit must be told apart. A negative cut means
// uncut, and then the text is returned as it is, so the caller still has to pass it through
// shown_text, as _row does. With a cut, the limit applies to the part before the end, and the end
// is added whole: two long names that differ only there stay different.
QString SondrikTableModel::shown_name(const ListedDevice& device, qsizetype cut) const {
    const bool maker = device.section == DeviceSection::ssdp &&
                       device.settings != SettingsState::none && !device.record.uuid.empty();
    if (!maker) {
        const QString name = QString::fromStdString(device.name);
        return cut < 0 ? name : shown_text_cut(name, cut);
    }
    // The name in its one form first (which recognises an end it already
    // has), then cut before that end.
    const std::string whole = unit_name(device.name, device.record.uuid, _told_apart(device));
    const std::string end = unit_name_end(device.record.uuid);
    if (cut < 0 || !whole.ends_with(end)) {
        const QString name = QString::fromStdString(whole);
        return cut < 0 ? name : shown_text_cut(name, cut);
    }
    const std::string plain = whole.substr(0, whole.size() - end.size());
    return shown_text_cut(QString::fromStdString(plain), cut) +
           shown_text(QString::fromStdString(end));
}

// Builds the chosen SSDP rows again from the same devices, for when something outside the device
// changed, such as the count of its model. The sort key comes from the device, so no row moves and
// a data change is enough. The row on screen is found by its pointer, as several may share a key;
// this needs both lists to hold the same object, so the new one is put in both.
void SondrikTableModel::_remake(const std::function<bool(const ListedDevice&)>& which) {
    for (RowPtr& row : _all_ssdp) {
        if (!which(*row->device)) continue;
        RowPtr made = _row(row->device);
        auto at = sorted_place(_ssdp, row->key);
        while (at != _ssdp.end() && (*at)->key == row->key && *at != row) ++at;
        if (at != _ssdp.end() && *at == row) {
            *at = made;
            const int view_row = 1 + static_cast<int>(at - _ssdp.begin());
            emit dataChanged(index(view_row, 0), index(view_row, COLUMNS - 1));
        }
        row = std::move(made);
    }
}

// Counts units per model, with +1 for one that comes and -1 for one that goes. When a model starts
// or stops being shared, the names of its listed units gain or lose the UUID end, so their rows
// are made anew.
void SondrikTableModel::_tally(const ListedDevice& device, int sign) {
    if (device.section != DeviceSection::ssdp || device.settings == SettingsState::none) return;
    if (!_models.count(device.record.server, sign)) return;
    // Rarely: the second unit of a model comes, or the last but one goes.
    const std::string& model = device.record.server;
    _remake([&model](const ListedDevice& listed) {
        return listed.settings != SettingsState::none &&
               equal_ignoring_case(listed.record.server, model);
    });
}

void SondrikTableModel::_note_arrival(const ListedDevice& device) {
    if (device.section != DeviceSection::ssdp || device.record.uuid.empty()) return;
    const auto at = _changed.find(device.record.uuid);
    // Goes one way: once seen at the new address the unit counts as arrived, until mark_changed
    // sets a new address or clear forgets it.
    if (at != _changed.end() && device.record.host == at->second.address) at->second.arrived = true;
}

void SondrikTableModel::mark_changed(const std::string& uuid, const std::string& new_address) {
    if (uuid.empty()) return;
    Changed& changed = _changed[uuid];
    // A second change of the same unit replaces the first and starts waiting again. The unit may
    // already be listed at the new address, so the rows are looked through before they are made
    // anew; otherwise it would show as waiting until its next announcement.
    changed = {new_address, false};
    for (const RowPtr& row : _all_ssdp)
        if (row->device->record.uuid == uuid) _note_arrival(*row->device);
    _remake([&uuid](const ListedDevice& listed) { return listed.record.uuid == uuid; });
}

ChangeMark SondrikTableModel::changed_state(const std::string& uuid) const {
    const auto at = _changed.find(uuid);
    if (at == _changed.end()) return ChangeMark::none;
    return at->second.arrived ? ChangeMark::arrived : ChangeMark::waiting;
}

SondrikTableModel::RowPtr SondrikTableModel::_row(const DeviceList::Entry& device) const {
    const bool ssdp = device->section == DeviceSection::ssdp;
    // Units of one model often share their name too: the end of the UUID
    // tells them apart.
    const QString name = shown_name(*device);
    // Compared before shown_text has been applied to the name, since the end is in its raw form
    // too.
    const bool end_kept = ssdp && device->settings != SettingsState::none &&
                          !device->record.uuid.empty() &&
                          name.endsWith(QString::fromStdString(unit_name_end(device->record.uuid)));
    QString serial;
    if (ssdp && device->description)
        if (const auto number = device->description->get("serialNumber")) serial = shown(*number);
    ChangeMark changed = ChangeMark::none;
    QString note = device_note(*device);
    if (ssdp && !device->record.uuid.empty())
        if (const auto at = _changed.find(device->record.uuid); at != _changed.end()) {
            changed = at->second.arrived ? ChangeMark::arrived : ChangeMark::waiting;
            if (!note.isEmpty()) note += QLatin1Char(' ');
            note += changed_note(changed, at->second.address);
        }
    // The values go in by position, so their order has to follow the fields of Row. The link is
    // there twice, as the text to show and as the untouched target. Legacy devices leave model,
    // firmware, UUID and serial number empty. The adapter is not given here; _text fills it in on
    // demand.
    return std::make_shared<const Row>(
        Row{device->sort_key(), shown_text(name), shown(device->link),
            QString::fromStdString(device->link),
            QString::fromLatin1(tag_name(device->tag).data(),
                                static_cast<qsizetype>(tag_name(device->tag).size())),
            shown(shown_address(*device)), ssdp ? shown(device->record.server) : QString(),
            ssdp ? shown(device->record.version) : QString(),
            ssdp ? shown(device->record.uuid) : QString(), std::move(serial), device,
            std::move(note), end_kept, changed});
}

void SondrikTableModel::_count(const ListedDevice& device, int sign) {
    if (device.gone_since) _gone += sign;
    if (device.shares_address_with.empty()) return;
    _sharing_devices += sign;
    const std::string& location = device.record.location;
    // Counts the sharing devices at each location, and drops a location when its count reaches
    // zero. Two devices sharing one location make _sharing_devices 2 but _sharing a single entry.
    if ((_sharing[location] += sign) <= 0) _sharing.erase(location);
}

void SondrikTableModel::change_device(const DeviceList::Entry& before,
                                      const DeviceList::Entry& after, std::uint64_t generation) {
    // Unlike add_device, a newer generation is ignored as well: a change needs a row that is
    // already there.
    if (generation != _generation || after->section != DeviceSection::ssdp) return;
    const DeviceIdentity identity = before->identity();
    auto same = [&](const RowPtr& r) { return r->device->identity() == identity; };
    // Looked up by the key it was sorted by, which its row has unless the
    // model missed a change: units that share an address change together,
    // and a linear look each would make a box of them slow to list.
    const std::string key = before->sort_key();
    // The linear search is the fallback, for a row sorted under another key than the one the
    // caller's old state gives.
    auto find = [&](Rows& rows) {
        for (auto at = sorted_place(rows, key); at != rows.end() && (*at)->key == key; ++at)
            if (same(*at)) return at;
        return std::find_if(rows.begin(), rows.end(), same);
    };
    auto listed = find(_all_ssdp);
    if (listed == _all_ssdp.end()) return;
    // Takes off what the listed row holds, because that is what was counted when it went in; the
    // caller's old state may differ from it.
    _count(*(*listed)->device, -1);
    _count(*after, +1);
    const ListedDevice& was = *(*listed)->device;
    if ((was.settings == SettingsState::none) != (after->settings == SettingsState::none) ||
        !equal_ignoring_case(was.record.server, after->record.server)) {
        // Its model (or whether it is a unit) changed: the rows of both
        // models may be made anew, this one among them.
        const DeviceList::Entry old = (*listed)->device;
        // The old model is counted down and the new one up before _row runs below, which reads the
        // counts to decide on the name.
        _tally(*old, -1);
        _tally(*after, +1);
        listed = find(_all_ssdp);
    }
    _note_arrival(*after);
    RowPtr row = _row(after);
    const bool let_through = _filter.isEmpty() || row->matches(_filter);
    const auto shown = find(_ssdp);
    if (row->key == (*listed)->key) {
        *listed = row;
        // In place: rows never jump away under the pointer for a change of state.
        if (shown != _ssdp.end() && let_through) {
            *shown = std::move(row);
            const int at = 1 + static_cast<int>(shown - _ssdp.begin());
            emit dataChanged(index(at, 0), index(at, COLUMNS - 1));
            return;
        }
        // Hidden before and hidden now: the full list has the new row, and the views need not hear
        // of it. The two cases left, a row that the filter now drops or now lets through, go on to
        // the removal or to _show below.
        if (shown == _ssdp.end() && !let_through) return;
    } else {
        // It moved: its sorted place among all the devices changes.
        _all_ssdp.erase(listed);
        _all_ssdp.insert(sorted_place(_all_ssdp, row->key), row);
    }
    // Out of its old place on screen (if it had one), into its new one (if
    // the filter lets it through).
    if (shown != _ssdp.end()) {
        // The view row is worked out before the erase, which makes the iterator invalid.
        // Afterwards the rows from here on have moved up by one and change stripes; if the last of
        // 3 went, the range is 3 to 2 and nothing is announced.
        const int at = 1 + static_cast<int>(shown - _ssdp.begin());
        beginRemoveRows({}, at, at);
        _ssdp.erase(shown);
        endRemoveRows();
        _restriped(at, ssdp_row_count());
    }
    if (let_through) _show(row);
}

// Looks through the shown rows, so a device hidden by the filter gives -1 just as an unknown one
// does.
int SondrikTableModel::row_of(const DeviceIdentity& identity) const {
    for (std::size_t i = 0; i < _ssdp.size(); ++i)
        if (_ssdp[i]->device->identity() == identity) return 1 + static_cast<int>(i);
    for (std::size_t i = 0; i < _legacy.size(); ++i)
        if (_legacy[i]->device->identity() == identity)
            return _legacy_header_row() + 1 + static_cast<int>(i);
    return -1;
}

// Puts a row into the list on screen and tells the views; the caller has already placed it in the
// full list and asked the filter.
void SondrikTableModel::_show(const RowPtr& row) {
    const bool ssdp = row->device->section == DeviceSection::ssdp;
    Rows& rows = ssdp ? _ssdp : _legacy;
    const auto place = sorted_place(rows, row->key);
    if (!ssdp && _legacy.empty()) {
        // The block appears with its first device.
        const int first = 1 + ssdp_row_count();
        // Four rows come at once, since rowCount() goes from no block to its three head rows and
        // one device. With 3 SSDP devices these are rows 4 to 7. Announcing the device alone would
        // leave the views with a wrong count.
        beginInsertRows({}, first, first + LEGACY_BLOCK_HEAD);
        _legacy.push_back(row);
        endInsertRows();
        return;
    }
    const int first_of_section = ssdp ? 1 : _legacy_header_row() + 1;
    const int at = first_of_section + static_cast<int>(place - rows.begin());
    beginInsertRows({}, at, at);
    rows.insert(place, row);
    endInsertRows();
    _restriped(at + 1, ssdp ? ssdp_row_count() : rowCount() - 1);
}

void SondrikTableModel::set_filter(const QString& text) {
    if (text == _filter) return;
    // A reset, as rows may come and go all over the table; views drop their selection and current
    // row with it. The row objects are shared and not rebuilt, and walking the full lists in order
    // keeps the shown ones sorted.
    beginResetModel();
    _filter = text;
    _ssdp.clear();
    _legacy.clear();
    for (const auto& [all, shown] : {std::pair{&_all_ssdp, &_ssdp}, {&_all_legacy, &_legacy}}) {
        if (_filter.isEmpty()) {
            *shown = *all;
            continue;
        }
        for (const RowPtr& row : *all)
            if (row->matches(_filter)) shown->push_back(row);
    }
    endResetModel();
}

std::vector<DeviceList::Entry> SondrikTableModel::shown_devices() const {
    std::vector<DeviceList::Entry> devices;
    devices.reserve(_ssdp.size() + _legacy.size());
    for (const Rows* rows : {&_ssdp, &_legacy})
        for (const RowPtr& row : *rows) devices.push_back(row->device);
    return devices;
}

void SondrikTableModel::note_full(std::uint64_t generation) {
    // Told once per search: the flag holds until clear starts a new generation.
    if (generation != _generation || _full) return;
    _full = true;
    emit list_full();
}

void SondrikTableModel::clear(std::uint64_t generation) {
    // Generations only go up, so clearing twice for the same one does nothing the second time.
    // Counts, model tallies and changed addresses go with the rows they describe, while the filter
    // stays and applies to the devices of the next search.
    if (generation <= _generation) return;
    beginResetModel();
    _generation = generation;
    _all_ssdp.clear();
    _all_legacy.clear();
    _ssdp.clear();
    _legacy.clear();
    _maker_rows = 0;
    _gone = 0;
    _full = false;
    _sharing.clear();
    _sharing_devices = 0;
    _models.clear();
    _changed.clear();
    endResetModel();
}

}  // namespace sondrik

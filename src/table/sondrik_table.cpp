#include "table/sondrik_table.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "discovery/list_export.h"
#include "table/button_settings.h"
#include "ui/contrast.h"
#include "ui/shown_text.h"

namespace sondrik {
namespace {

constexpr int SEPARATOR_WIDTH = 2;
constexpr int MIN_TEXT_COLUMN_WIDTH = 200;
constexpr int MIN_BUTTONS_WIDTH = 21;
// An optional column dragged narrower keeps room for a few characters.
constexpr int MIN_OPTIONAL_WIDTH = 40;
// Rows beyond each edge of the view that keep their buttons.
constexpr int BUTTON_MARGIN_ROWS = 10;
// While rows pour in, the view is redrawn at most this often (20 times a
// second): drawing the visible rows costs far more than inserting one.
constexpr int PAINT_INTERVAL_MS = 50;

// The address the command line lists too: the description's host for an
// SSDP device, the answering address (its name) for a legacy one.
QString address_of(const ListedDevice& device) {
    return QString::fromStdString(shown_address(device));
}

// The optional columns, in the order the view shows them (between the link
// and the buttons) and the menu lists them, with their settings names.
struct OptionalColumn {
    int column;
    const char* name;
};
constexpr OptionalColumn OPTIONAL_COLUMNS[] = {
    {SondrikTableModel::ADDRESS_COLUMN, "address"},
    {SondrikTableModel::MODEL_COLUMN, "model"},
    {SondrikTableModel::FIRMWARE_COLUMN, "firmware"},
    {SondrikTableModel::UUID_COLUMN, "uuid"},
    {SondrikTableModel::SERIAL_COLUMN, "serial"},
    {SondrikTableModel::ADAPTER_COLUMN, "adapter"},
};
// The separator between the link (or the last optional column) and the buttons.
constexpr int BUTTONS_SEPARATOR_COLUMN = 3;
// The gap between the filter line and the table.
constexpr int FILTER_SPACING = 4;
// A device's name in the texts about its settings change.
constexpr qsizetype NAME_SHOWN = 80;

// Names come from the devices: a tab or line break in one must not split
// its line of copied text.
QString one_field(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

void copy_to_clipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// An entry of a menu that is deleted on closing, standing in for one of the
// window's actions: shared, the action would be known to assistive
// technology by the first menu that showed it, gone with that menu.
QAction* stand_in(QMenu* menu, QAction* shared) {
    auto* entry = new QAction(shared->text(), menu);
    entry->setObjectName(shared->objectName());
    entry->setShortcut(shared->shortcut());
    entry->setEnabled(shared->isEnabled());
    entry->setCheckable(shared->isCheckable());
    entry->setChecked(shared->isChecked());
    QObject::connect(entry, &QAction::triggered, shared, [shared] { shared->trigger(); });
    menu->addAction(entry);
    return entry;
}

}  // namespace

SondrikTable::SondrikTable(QGridLayout* master, int col, int row, int height, DeviceList& list,
                           UiDispatcher& ui, LinkClick left_click_url_func,
                           SettingsClick settings_func, InformationClick properties_view_func)
    : QObject(master),
      _list(list),
      _ui(ui),
      _link_click(std::move(left_click_url_func)),
      _settings_click(std::move(settings_func)),
      _information_click(std::move(properties_view_func)) {
    model = new SondrikTableModel(this);
    QWidget* parent = master->parentWidget();
    frame = new DeviceView(parent);
    frame->setModel(model);
    frame->resize(500, height);
    filter_line = new QLineEdit(parent);
    filter_line->setObjectName(QStringLiteral("filter_line"));
    filter_line->setPlaceholderText(tr("Filter"));
    // Qt draws the example in the theme's placeholder colour, which some
    // themes make too faint (or leave as their text colour).
    QPalette filter_palette = filter_line->palette();
    filter_palette.setColor(QPalette::PlaceholderText, placeholder_color(filter_palette));
    filter_line->setPalette(filter_palette);
    filter_line->setAccessibleName(tr("Filter"));
    filter_line->setClearButtonEnabled(true);
    filter_line->hide();
    filter_line->installEventFilter(this);
    // A hidden filter line takes no room: the table sits where it always has.
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(FILTER_SPACING);
    box->addWidget(filter_line);
    box->addWidget(frame);
    master->addLayout(box, row, col);
    // Each keystroke filters the rows anew; the rows of later searches too.
    connect(filter_line, &QLineEdit::textChanged, model, &SondrikTableModel::set_filter);
    // Enter takes the user from the filter line to the rows it left.
    connect(filter_line, &QLineEdit::returnPressed, this, [this] {
        frame->setFocus(Qt::OtherFocusReason);
        if (!frame->currentIndex().isValid()) {
            const int first = model->ssdp_row_count() > 0 ? 1 : model->rowCount() - 1;
            if (model->is_device_row(first))
                frame->setCurrentIndex(model->index(first, SondrikTableModel::NAME_COLUMN));
        }
    });
    auto* find = new QAction(tr("Filter"), parent);
    find->setObjectName(QStringLiteral("filter_action"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, &SondrikTable::show_filter);
    parent->addAction(find);

    QHeaderView* columns = frame->horizontalHeader();
    columns->setMinimumSectionSize(1);
    // The name takes its share of the room the link and it have (the user
    // drags the edge between them in a header row); the link the rest.
    columns->setSectionResizeMode(0, QHeaderView::Interactive);
    columns->setSectionResizeMode(1, QHeaderView::Fixed);
    columns->setSectionResizeMode(2, QHeaderView::Stretch);
    columns->setSectionResizeMode(3, QHeaderView::Fixed);
    columns->setSectionResizeMode(4, QHeaderView::Fixed);
    columns->resizeSection(1, SEPARATOR_WIDTH);
    columns->resizeSection(3, SEPARATOR_WIDTH);
    // The optional columns are as wide as their usual content, hidden until
    // asked for, and stand between the link and the buttons.
    const QFontMetrics metrics = frame->fontMetrics();
    const int padding = 2 * frame->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    const int widths[] = {
        metrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + padding,
        16 * metrics.averageCharWidth() + padding,
        10 * metrics.averageCharWidth() + padding,
        18 * metrics.averageCharWidth() + padding,
        14 * metrics.averageCharWidth() + padding,
        metrics.horizontalAdvance(QStringLiteral("eth0 255.255.255.255")) + padding};
    int width = 0;
    for (const OptionalColumn& optional : OPTIONAL_COLUMNS) {
        columns->setSectionResizeMode(optional.column, QHeaderView::Fixed);
        columns->resizeSection(optional.column, widths[width++]);
        columns->moveSection(columns->visualIndex(optional.column),
                             columns->visualIndex(BUTTONS_SEPARATOR_COLUMN));
        frame->setColumnHidden(optional.column, true);
    }
    // The buttons column is as wide as the buttons of its rows.
    _our_buttons_width =
        ButtonSettings({}, {}, Qt::white, {}, true, DeviceType::our).sizeHint().width();
    _other_buttons_width =
        ButtonSettings({}, {}, Qt::white, {}, true, DeviceType::other).sizeHint().width();
    _fit_columns();

    frame->enter_buttons = [this](int row) { return _enter_buttons(row); };
    connect(frame, &DeviceView::link_clicked, this, [this](RowTag tag, const QString& link) {
        if (_link_click) _link_click(tag, link);
    });
    connect(frame, &DeviceView::row_menu_requested, this, [this](int row, const QPoint& global) {
        if (QMenu* menu = row_menu(row)) menu->popup(global);
    });
    connect(frame, &DeviceView::columns_menu_requested, this,
            [this](const QPoint& global) { columns_menu()->popup(global); });
    connect(frame, &DeviceView::copy_requested, this, [this] {
        const QString text = selection_text();
        if (!text.isEmpty()) copy_to_clipboard(text);
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &SondrikTable::_schedule_sync);
    // A row changes the buttons column's width only with the first row of
    // its kind.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (_buttons_width() !=
            frame->horizontalHeader()->sectionSize(SondrikTableModel::BUTTONS_COLUMN))
            _fit_columns();
    });
    connect(model, &QAbstractItemModel::modelReset, this, &SondrikTable::_fit_columns);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &SondrikTable::_throttle_painting);
    connect(model, &QAbstractItemModel::dataChanged, this, &SondrikTable::_throttle_painting);
    connect(model, &QAbstractItemModel::modelReset, this, &SondrikTable::_schedule_sync);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SondrikTable::_schedule_sync);
    connect(frame->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SondrikTable::_schedule_sync);
    connect(frame, &DeviceView::view_resized, this, &SondrikTable::_schedule_sync);
    connect(frame, &DeviceView::view_resized, this, &SondrikTable::_apply_name_share);
    connect(frame, &DeviceView::column_dragged, this, [this](int column, int width, bool done) {
        set_column_width(column, width);
        if (done) emit widths_changed();
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                _recolor_buttons(top.row(), bottom.row());
            });
    // Works on the selection: from the table and its row buttons only.
    batch_action = new QAction(frame);
    batch_action->setObjectName(QStringLiteral("batch_settings_action"));
    batch_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    batch_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    frame->addAction(batch_action);
    connect(batch_action, &QAction::triggered, this, &SondrikTable::_start_batch);
    connect(frame->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SondrikTable::_update_batch_action);
    connect(model, &QAbstractItemModel::modelReset, this, &SondrikTable::_update_batch_action);
    _update_batch_action();
    model->clear(_list.generation());
    _list.set_observer(this);
}

SondrikTable::~SondrikTable() {
    _list.set_observer(nullptr);
}

DeviceList::Entry SondrikTable::_latest(const DeviceList::Entry& told) const {
    // Workers tell their changes after the list has made them, and two of
    // them may tell theirs in the other order (a unit's move and the
    // conflict mark its old address's others lose with it): what the list
    // holds now is shown, so a change told late never undoes a later one.
    const DeviceList::Entry now = _list.find(told->identity());
    return now && now->section == told->section ? now : told;
}

void SondrikTable::device_listed(const DeviceList::Entry& device, std::uint64_t generation) {
    // No lock is held here: the UI thread never waits for a worker.
    _ui.run([&] { model->add_device(_latest(device), generation); });
}

void SondrikTable::list_cleared(std::uint64_t generation) {
    _ui.run([&] { model->clear(generation); });
}

void SondrikTable::device_changed(const DeviceList::Entry& before, const DeviceList::Entry& after,
                                  DeviceChange change, std::uint64_t generation) {
    (void)change;
    _ui.run([&] { model->change_device(before, _latest(after), generation); });
}

void SondrikTable::list_full(std::uint64_t generation) {
    _ui.run([&] { model->note_full(generation); });
}

DeviceList::Entry SondrikTable::_current(const QPersistentModelIndex& cell) const {
    return cell.isValid() ? model->device_at(cell.row()) : nullptr;
}

int SondrikTable::_buttons_width() const {
    int buttons = MIN_BUTTONS_WIDTH;
    if (model->maker_row_count() > 0)
        buttons = std::max(buttons, _our_buttons_width);
    else if (model->ssdp_row_count() > 0)
        buttons = std::max(buttons, _other_buttons_width);
    return buttons;
}

void SondrikTable::_fit_columns() {
    const int buttons = _buttons_width();
    QHeaderView* columns = frame->horizontalHeader();
    if (columns->sectionSize(SondrikTableModel::BUTTONS_COLUMN) != buttons)
        columns->resizeSection(SondrikTableModel::BUTTONS_COLUMN, buttons);
    // The name and link columns share what is left, and never go below
    // their minimum: the table asks for that much width, scrollbar and
    // optional columns shown included.
    int optional = 0;
    for (const OptionalColumn& column : OPTIONAL_COLUMNS)
        if (!frame->isColumnHidden(column.column)) optional += columns->sectionSize(column.column);
    const int minimum = 2 * MIN_TEXT_COLUMN_WIDTH + 2 * SEPARATOR_WIDTH + buttons + optional +
                        2 * frame->frameWidth() + frame->verticalScrollBar()->sizeHint().width();
    frame->setMinimumWidth(minimum);
}

int SondrikTable::_text_room() const {
    // What the name and the link share: the view less the other columns.
    int others = 0;
    const QHeaderView* columns = frame->horizontalHeader();
    for (int column = 1; column < SondrikTableModel::COLUMNS; ++column)
        if (column != SondrikTableModel::LINK_COLUMN && !frame->isColumnHidden(column))
            others += columns->sectionSize(column);
    return std::max(2 * MIN_TEXT_COLUMN_WIDTH, frame->viewport()->width() - others);
}

void SondrikTable::_apply_name_share() {
    const int room = _text_room();
    const int name =
        std::clamp(static_cast<int>(std::lround(room * _name_share)), MIN_TEXT_COLUMN_WIDTH,
                   std::max(MIN_TEXT_COLUMN_WIDTH, room - MIN_TEXT_COLUMN_WIDTH));
    if (frame->horizontalHeader()->sectionSize(SondrikTableModel::NAME_COLUMN) != name)
        frame->horizontalHeader()->resizeSection(SondrikTableModel::NAME_COLUMN, name);
}

void SondrikTable::set_column_width(int column, int width) {
    if (column == SondrikTableModel::NAME_COLUMN) {
        _name_share = std::clamp(static_cast<double>(width) / _text_room(), 0.1, 0.9);
        _apply_name_share();
        return;
    }
    if (column < SondrikTableModel::FIRST_OPTIONAL_COLUMN || column >= SondrikTableModel::COLUMNS)
        return;
    frame->horizontalHeader()->resizeSection(column, std::max(MIN_OPTIONAL_WIDTH, width));
    _fit_columns();
    _apply_name_share();
}

QVariantMap SondrikTable::column_widths() const {
    QVariantMap widths{{QStringLiteral("name_share"), _name_share}};
    for (const OptionalColumn& optional : OPTIONAL_COLUMNS)
        widths.insert(QLatin1String(optional.name),
                      frame->horizontalHeader()->sectionSize(optional.column));
    return widths;
}

void SondrikTable::set_column_widths(const QVariantMap& widths) {
    for (const OptionalColumn& optional : OPTIONAL_COLUMNS) {
        bool ok = false;
        const int width = widths.value(QLatin1String(optional.name)).toInt(&ok);
        if (ok && width > 0) set_column_width(optional.column, width);
    }
    bool ok = false;
    const double share = widths.value(QStringLiteral("name_share")).toDouble(&ok);
    if (ok) _name_share = std::clamp(share, 0.1, 0.9);
    _apply_name_share();
}

void SondrikTable::_throttle_painting() {
    if (!frame->updatesEnabled()) return;
    frame->setUpdatesEnabled(false);
    QTimer::singleShot(PAINT_INTERVAL_MS, this, [this] {
        // The rows in view get their buttons, in their places, before they
        // are painted.
        if (_sync_pending) sync_buttons();
        frame->lay_out_buttons();
        frame->setUpdatesEnabled(true);
    });
}

void SondrikTable::_schedule_sync() {
    // One pass for a burst of insertions; while painting is held back, one
    // pass when it resumes: rows that came and moved out of view meanwhile
    // never needed buttons.
    if (_sync_pending) return;
    _sync_pending = true;
    if (frame->updatesEnabled()) QTimer::singleShot(0, this, &SondrikTable::sync_buttons);
}

void SondrikTable::sync_buttons() {
    _sync_pending = false;
    const int rows = model->rowCount();
    int first = frame->rowAt(0);
    int last = frame->rowAt(frame->viewport()->height() - 1);
    if (first < 0) first = 0;
    if (last < 0) last = rows - 1;
    first = std::max(0, first - BUTTON_MARGIN_ROWS);
    last = std::min(rows - 1, last + BUTTON_MARGIN_ROWS);

    std::vector<QPersistentModelIndex> kept;
    const QWidget* focused = QApplication::focusWidget();
    for (const QPersistentModelIndex& cell : _button_cells) {
        if (!cell.isValid()) continue;
        QWidget* buttons = frame->indexWidget(cell);
        // A row whose button has the keyboard focus keeps its buttons.
        const bool has_focus = buttons && focused && buttons->isAncestorOf(focused);
        if ((cell.row() < first || cell.row() > last) && !has_focus)
            frame->setIndexWidget(cell, nullptr);
        else
            kept.push_back(cell);
    }
    for (int r = first; r <= last; ++r) {
        const QModelIndex cell = model->index(r, SondrikTableModel::BUTTONS_COLUMN);
        if (frame->indexWidget(cell) != nullptr) continue;
        ButtonSettings* buttons = _make_buttons(r);
        if (buttons == nullptr) continue;
        frame->place_widget(cell, buttons);
        kept.emplace_back(cell);
    }
    _button_cells = std::move(kept);
    frame->lay_out_buttons();
}

ButtonSettings* SondrikTable::_buttons_of_row(int row) {
    if (!model->is_device_row(row)) return nullptr;
    const QModelIndex cell = model->index(row, SondrikTableModel::BUTTONS_COLUMN);
    // Buttons are made for the rows near the view only: bring the row into
    // view first.
    frame->scrollTo(cell);
    sync_buttons();
    return qobject_cast<ButtonSettings*>(frame->indexWidget(cell));
}

bool SondrikTable::_enter_buttons(int row) {
    ButtonSettings* buttons = _buttons_of_row(row);
    if (buttons == nullptr) return false;
    const QList<RowButton*> reachable = buttons->focusable_buttons();
    if (reachable.isEmpty()) return false;
    reachable.front()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool SondrikTable::_row_button_key(RowButton* button, QKeyEvent* event) {
    const QModelIndex cell = frame->index_of_widget(button);
    auto* buttons = qobject_cast<ButtonSettings*>(frame->indexWidget(cell));
    if (!cell.isValid() || buttons == nullptr) return false;
    const QList<RowButton*> reachable = buttons->focusable_buttons();
    const auto at = reachable.indexOf(button);
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            // From the first button back to the row itself.
            if (at > 0)
                reachable[at - 1]->setFocus(Qt::OtherFocusReason);
            else
                frame->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Right:
            if (at >= 0 && at + 1 < reachable.size())
                reachable[at + 1]->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: {
            // Back to the rows, which go on from this one.
            frame->setFocus(Qt::OtherFocusReason);
            QKeyEvent again(QEvent::KeyPress, event->key(), event->modifiers());
            QCoreApplication::sendEvent(frame, &again);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers != Qt::NoModifier) return false;
            button->click();
            return true;
        case Qt::Key_Menu:
            frame->menu_for_row(cell.row());
            return true;
        case Qt::Key_F10:
            if (modifiers != Qt::ShiftModifier) return false;
            frame->menu_for_row(cell.row());
            return true;
        default:
            return false;
    }
}

ButtonSettings* SondrikTable::_make_buttons(int view_row) {
    DeviceList::Entry device = model->device_at(view_row);
    if (device == nullptr) return nullptr;
    const QModelIndex cell = model->index(view_row, SondrikTableModel::BUTTONS_COLUMN);
    const DeviceType type =
        device->settings == SettingsState::none ? DeviceType::other : DeviceType::our;
    const bool beyond =
        found_only_directly && type == DeviceType::our && found_only_directly(*device);
    const bool normal = device->settings == SettingsState::enabled && !beyond;
    const QPersistentModelIndex at(cell);
    auto current = [this, at, device] {
        DeviceList::Entry now = _current(at);
        return now ? now : device;
    };
    auto* buttons = new ButtonSettings(
        [this, current] {
            const DeviceList::Entry now = current();
            _open_settings(now, QString::fromStdString(now->link));
        },
        [this, current] {
            const DeviceList::Entry now = current();
            _open_information(now, QString::fromStdString(now->link));
        },
        cell.data(Qt::BackgroundRole).value<QColor>(),
        cell.data(SondrikTableModel::TagRole).toString(), normal, type);
    // The row's keys work on its buttons too, and a focused button makes
    // its row the current one.
    for (RowButton* button : buttons->buttons()) button->installEventFilter(this);
    if (beyond && buttons->settings_button != nullptr) {
        buttons->settings_button->setToolTip(ButtonSettings::settings_beyond_reach_tooltip());
        buttons->settings_button->setAccessibleDescription(
            ButtonSettings::settings_beyond_reach_tooltip());
    }
    return buttons;
}

void SondrikTable::_open_settings(const DeviceList::Entry& device, const QString& link) {
    // The name goes on to the dialog, the status line and the result box
    // only to be shown.
    if (_settings_click)
        _settings_click(model->shown_name(*device, NAME_SHOWN),
                        device->settings_uuid().value_or(""), link, device->address());
}

void SondrikTable::_open_information(const DeviceList::Entry& device, const QString& link) {
    if (!_information_click) return;
    Properties properties = device->properties();
    if (found_only_directly && found_only_directly(*device))
        properties.set(
            "found_by",
            tr("asking its address directly (unicast), beyond multicast's reach").toStdString());
    _information_click(properties, link);
}

QMenu* SondrikTable::row_menu(int row) {
    DeviceList::Entry device = model->entry_at(row);
    if (device == nullptr) return nullptr;
    const QString name = model->shown_name(*device);
    const QString link = QString::fromStdString(device->link);
    const QPersistentModelIndex link_cell = model->index(row, SondrikTableModel::LINK_COLUMN);
    auto* menu = new QMenu(frame);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The same paths as the row's link and buttons: a link that cannot be
    // opened says so, and only what the row's buttons offer is offered.
    QAction* open = menu->addAction(tr("Open web page"), this, [this, link_cell] {
        if (link_cell.isValid()) frame->activate_link(link_cell);
    });
    // A device whose description could not be fetched, or names no page,
    // has no page to open.
    open->setEnabled(device->offers_web_page());
    if (device->section == DeviceSection::ssdp) {
        menu->addAction(tr("Device information"), this,
                        [this, device, link] { _open_information(device, link); });
        if (device->settings == SettingsState::enabled &&
            !(found_only_directly && found_only_directly(*device)))
            menu->addAction(tr("Change network settings"), this,
                            [this, device, link] { _open_settings(device, link); });
    }
    if (batch_settings_click) {
        _update_batch_action();
        stand_in(menu, batch_action);
    }
    if (device->section == DeviceSection::ssdp && !device->shares_address_with.empty()) {
        const QPersistentModelIndex name_cell = model->index(row, SondrikTableModel::NAME_COLUMN);
        menu->addAction(tr("Select the units at one address"), this, [this, name_cell] {
            if (name_cell.isValid()) select_units_at(name_cell.row());
        });
    }
    menu->addSeparator();
    menu->addAction(tr("Copy name"), this, [name] { copy_to_clipboard(name); });
    menu->addAction(tr("Copy address"), this,
                    [address = address_of(*device)] { copy_to_clipboard(address); });
    menu->addAction(tr("Copy link"), this, [link] { copy_to_clipboard(link); });
    if (!device->record.uuid.empty())
        menu->addAction(
            tr("Copy UUID"), this,
            [uuid = QString::fromStdString(device->record.uuid)] { copy_to_clipboard(uuid); });
    menu->addSeparator();
    // The header rows' menu, which the keyboard cannot reach otherwise.
    QMenu* columns = menu->addMenu(tr("Show columns"));
    columns->setObjectName(QStringLiteral("columns_submenu"));
    fill_columns_menu(columns);
    _add_adapters_menu(menu);
    if (keep_listening_action != nullptr) stand_in(menu, keep_listening_action);
    if (export_action != nullptr) stand_in(menu, export_action);
    return menu;
}

void SondrikTable::show_filter() {
    filter_line->show();
    filter_line->setFocus(Qt::ShortcutFocusReason);
    filter_line->selectAll();
}

void SondrikTable::hide_filter() {
    filter_line->clear();
    filter_line->hide();
    frame->setFocus(Qt::OtherFocusReason);
}

bool SondrikTable::eventFilter(QObject* watched, QEvent* event) {
    if (auto* button = qobject_cast<RowButton*>(watched)) {
        if (event->type() == QEvent::KeyPress)
            return _row_button_key(button, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn) {
            const QModelIndex cell = frame->index_of_widget(button);
            if (cell.isValid() && frame->currentIndex().row() != cell.row())
                frame->selectionModel()->setCurrentIndex(
                    cell.siblingAtColumn(SondrikTableModel::NAME_COLUMN),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        return false;
    }
    if (watched == filter_line && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide_filter();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QStringList SondrikTable::optional_column_names() {
    QStringList names;
    for (const OptionalColumn& column : OPTIONAL_COLUMNS) names << QLatin1String(column.name);
    return names;
}

QStringList SondrikTable::shown_columns() const {
    QStringList names;
    for (const OptionalColumn& column : OPTIONAL_COLUMNS)
        if (column_shown(column.column)) names << QLatin1String(column.name);
    return names;
}

void SondrikTable::set_shown_columns(const QStringList& names) {
    for (const OptionalColumn& column : OPTIONAL_COLUMNS)
        set_column_shown(column.column, names.contains(QLatin1String(column.name)));
}

bool SondrikTable::column_shown(int column) const {
    return !frame->isColumnHidden(column);
}

void SondrikTable::set_column_shown(int column, bool shown) {
    if (column < SondrikTableModel::FIRST_OPTIONAL_COLUMN || column >= SondrikTableModel::COLUMNS ||
        column_shown(column) == shown)
        return;
    frame->setColumnHidden(column, !shown);
    _fit_columns();
    _apply_name_share();
}

QMenu* SondrikTable::columns_menu() {
    auto* menu = new QMenu(frame);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill_columns_menu(menu);
    if (keep_listening_action != nullptr || fill_adapters_menu) menu->addSeparator();
    _add_adapters_menu(menu);
    if (keep_listening_action != nullptr) stand_in(menu, keep_listening_action);
    return menu;
}

void SondrikTable::_add_adapters_menu(QMenu* menu) {
    if (!fill_adapters_menu) return;
    QMenu* adapters = menu->addMenu(tr("Adapters to search"));
    adapters->setObjectName(QStringLiteral("adapters_submenu"));
    fill_adapters_menu(adapters);
}

void SondrikTable::fill_columns_menu(QMenu* menu) {
    for (const OptionalColumn& optional : OPTIONAL_COLUMNS) {
        const int column = optional.column;
        QAction* entry =
            menu->addAction(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        entry->setCheckable(true);
        entry->setChecked(column_shown(column));
        connect(entry, &QAction::toggled, this, [this, column](bool shown) {
            set_column_shown(column, shown);
            emit columns_changed();
        });
    }
}

std::vector<FoundDevice> SondrikTable::_shown_found(const SearchReport& report) const {
    std::vector<FoundDevice> found;
    for (const DeviceList::Entry& device : model->shown_devices())
        found.push_back(report.device(*device));
    return found;
}

std::string SondrikTable::list_json(const SearchReport& report) const {
    return sondrik::list_json(report.adapters(), _shown_found(report));
}

std::string SondrikTable::list_csv(const SearchReport& report) const {
    return sondrik::list_csv(_shown_found(report));
}

QString SondrikTable::selection_text() const {
    QList<int> rows;
    for (const QModelIndex& index : frame->selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int row : rows) {
        const DeviceList::Entry device = model->entry_at(row);
        if (device == nullptr) continue;
        lines << QStringList{one_field(model->shown_name(*device)), one_field(address_of(*device)),
                             one_field(QString::fromStdString(device->link))}
                     .join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void SondrikTable::_recolor_buttons(int first_view_row, int last_view_row) {
    // Only rows near the view have buttons.
    for (const QPersistentModelIndex& cell : _button_cells) {
        if (!cell.isValid() || cell.row() < first_view_row || cell.row() > last_view_row) continue;
        if (auto* buttons = qobject_cast<ButtonSettings*>(frame->indexWidget(cell)))
            buttons->change_button_color(cell.data(Qt::BackgroundRole).value<QColor>());
    }
}

std::pair<std::vector<SondrikTable::SelectedUnit>, std::vector<SondrikTable::RefusedUnit>>
SondrikTable::selected_units() const {
    QList<int> rows;
    for (const QModelIndex& index : frame->selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    std::pair<std::vector<SelectedUnit>, std::vector<RefusedUnit>> out;
    for (const int row : rows) {
        const DeviceList::Entry device = model->device_at(row);
        if (device == nullptr || device->settings == SettingsState::none) continue;
        const QString name = model->shown_name(*device, NAME_SHOWN);
        // The change travels by multicast on this computer's own networks.
        if (found_only_directly && found_only_directly(*device)) {
            out.second.push_back(
                {name, device->record.uuid, device->address(),
                 tr("It was found only by asking its address directly: the change, sent by "
                    "multicast on this computer's own networks, cannot reach it.")});
            continue;
        }
        if (device->settings == SettingsState::enabled) {
            out.first.push_back({name, device->record.uuid, device->address(),
                                 device->record.location, QString::fromStdString(device->link),
                                 QString::fromStdString(device->record.server)});
            continue;
        }
        // The two reasons admission disables the change for.
        const QString reason =
            device->record.uuid.empty()
                ? tr("It gives no UUID, which the change is addressed to.")
                : tr("Its firmware, %1, cannot take the change.")
                      .arg(shown_text_cut(QString::fromStdString(device->record.version),
                                          NAME_SHOWN));
        out.second.push_back({name, device->record.uuid, device->address(), reason});
    }
    return out;
}

void SondrikTable::_update_batch_action() {
    const int units = static_cast<int>(selected_units().first.size());
    // Not to be chosen for fewer than two: "of 1 devices" would say nothing.
    batch_action->setText(units >= 2 ? tr("Change network settings of %n devices…", nullptr, units)
                                     : tr("Change network settings of several devices…"));
    batch_action->setEnabled(batch_settings_click && units >= 2);
}

void SondrikTable::_start_batch() {
    if (!batch_settings_click) return;
    auto [units, refused] = selected_units();
    if (units.size() < 2) return;
    batch_settings_click(std::move(units), std::move(refused));
}

void SondrikTable::select_units_at(int row) {
    const DeviceList::Entry device = model->device_at(row);
    if (device == nullptr || device->record.uuid.empty()) return;
    // The units at one place, by their UUIDs: those of its conflict.
    std::set<std::string> uuids(device->shares_address_with.begin(),
                                device->shares_address_with.end());
    uuids.insert(device->record.uuid);
    QItemSelection selection;
    for (int n = 0; n < model->ssdp_row_count(); ++n) {
        const int at = model->device_row(n);
        const DeviceList::Entry other = model->device_at(at);
        if (other && uuids.count(other->record.uuid) != 0 && !other->gone_since &&
            other->record.location == device->record.location)
            selection.select(model->index(at, 0), model->index(at, SondrikTableModel::COLUMNS - 1));
    }
    frame->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    frame->selectionModel()->setCurrentIndex(model->index(row, SondrikTableModel::NAME_COLUMN),
                                             QItemSelectionModel::NoUpdate);
}

void SondrikTable::mark_changed(const std::string& uuid, const std::string& new_address) {
    model->mark_changed(uuid, new_address);
}

ChangeMark SondrikTable::changed_state(const std::string& uuid) const {
    return model->changed_state(uuid);
}

}  // namespace sondrik

/*
 * Carries out the parameter-file menu, moving each operation between the GUI thread and a
 * background one. Node reads run as tasks given to the host's submit_call, file reads go through
 * call_in_pool, and the results come back to a method here that shows message boxes or dialogs.
 * Tasks for the I/O worker hold a QPointer to this object and pass it to on_gui instead of using
 * members directly. The loading_ flag is shared by load and compare, so one file is read at a
 * time. Failure paths restore the disabled actions or emit the end signal, so that a waiting
 * caller is not left hanging.
 */
#include "views/params/param_file_actions.h"
#include "views/shared/on_gui.h"

#include "core/errors.h"
#include "services/operations/param_operations.h"
#include "services/operations/param_apply_job.h"
#include "services/request_service.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/params/param_apply_dialog.h"
#include "views/params/param_compare_dialog.h"
#include "views/shared/view_host.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

namespace {
// A file name made of the controller's name, node id and today's date.
QString suggested_name(const ParamFile &file)
{
    QString name = file.name.trimmed();
    // Path separators, wildcards, quotes and white space cannot stay in a file name. A whole run
    // becomes one underscore: "X / Y" gives "X_Y". A name that was blank is empty after trimming
    // and falls back to "node" below.
    name.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|\s]+)")), QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("node");
    // The ISO date has hyphens and no slashes or colons, so it needs no replacing. A record
    // without a source node gets 0 in the second place.
    return QStringLiteral("%1-%2-%3%4")
        .arg(name)
        .arg(file.source_node.value_or(0))
        .arg(QDate::currentDate().toString(Qt::ISODate), QLatin1String(ParamFile::suffix));
}
} // namespace

ParamFileActions::ParamFileActions(ParamFileTarget &target, RequestService *service, ViewHost *host, QObject *parent)
    : QObject(parent), target_(target), service_(service), host_(host)
{
    button_ = new QPushButton(tr("参数文件"));
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(button_);
    save_action = menu->addAction(tr("保存参数文件…"));
    save_action->setToolTip(tr("读取站点的所有参数并保存为参数文件"));
    load_action = menu->addAction(tr("加载参数文件…"));
    load_action->setToolTip(tr("把参数文件填入参数面板，不发送任何数据"));
    compare_action = menu->addAction(tr("与控制器比较…"));
    compare_station_menu = menu->addMenu(tr("与其他站点比较"));
    compare_station_menu->setToolTip(tr("读取当前站点和另一个站点的所有参数, 逐项比较"));
    // The submenu is rebuilt each time it is about to open, so it follows the host's current
    // station list and the current selection.
    connect(compare_station_menu, &QMenu::aboutToShow, this, &ParamFileActions::fill_station_menu);
    menu->addSeparator();
    apply_action = menu->addAction(tr("应用到站点…"));
    // QMenu does not show the tooltips of its actions unless this is set.
    menu->setToolTipsVisible(true);
    button_->setMenu(menu);
    connect(save_action, &QAction::triggered, this, &ParamFileActions::save_parameters);
    connect(load_action, &QAction::triggered, this, &ParamFileActions::load_parameters);
    connect(compare_action, &QAction::triggered, this, &ParamFileActions::compare_with_controller);
    connect(apply_action, &QAction::triggered, this, &ParamFileActions::apply_to_stations);
}

// The pointer is a QPointer and the dialog deletes itself on close, so this returns null once the
// dialog is gone.
ParamCompareDialog *ParamFileActions::compare_dialog() const { return compare_dialog_; }

ParamApplyDialog *ParamFileActions::apply_dialog() const { return apply_dialog_; }

QString ParamFileActions::file_filter()
{
    return tr("参数文件 (*.xqtparams)");
}

int ParamFileActions::selected_node() const
{
    // The panel may still carry the node of a station that has left the list, so that case is
    // tested first. Callers must stop on a negative result; the user has already been told.
    const int id = host_->selected_station_gone() ? -1 : target_.panel_node();
    if (id < 0)
        MessageBox::warning(target_.dialog_parent(), tr("参数文件"), tr("请先选择站点"));
    return id;
}

// --- save ---

void ParamFileActions::save_parameters()
{
    const int id = selected_node();
    if (id < 0)
        return;
    // Disabled until the read ends, so a second save cannot be started from the menu meanwhile.
    // Both outcomes enable it again: save_read on success, the catch block on failure.
    save_action->setEnabled(false);
    const QPointer<ParamFileActions> self(this);
    RequestService *service = service_;
    host_->submit_call([service, id, self] {
        // What the controller holds, not what the panel shows.
        try {
            const ParamFile file = ParamOperations(*service).read_node(id);
            on_gui(self, [file](ParamFileActions *a) { a->save_read(file); });
        } catch (...) {
            // Only the action is restored here; the exception is then rethrown so that whatever
            // runs the task still learns of the failure.
            on_gui(self, [](ParamFileActions *a) { a->save_action->setEnabled(true); });
            throw;
        }
    });
}

void ParamFileActions::save_read(const ParamFile &file)
{
    // Enabled before the file dialog opens, so that the early returns below, on a cancelled dialog
    // or a failed write, leave the action usable.
    save_action->setEnabled(true);
    QString folder = FileDialog::last_folder(target_.dialog_parent(), FileDialog::Kind::Save, file_filter());
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = FileDialog::get_save_file_name(target_.dialog_parent(), tr("保存参数文件"),
                                                  QDir(folder).filePath(suggested_name(file)), file_filter());
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(ParamFile::suffix), Qt::CaseInsensitive))
        path += QLatin1String(ParamFile::suffix);
    try {
        file.save(path);
    } catch (const std::exception &e) {
        MessageBox::warning(target_.dialog_parent(), tr("保存参数文件"), QString::fromStdString(e.what()));
        // After a failed write the folder is not remembered, saved is not emitted and no success
        // is reported.
        return;
    }
    FileDialog::remember(path);
    emit saved(path);
    // What the controller held when it was read, not the panel's edits.
    const QStringList unwritten = target_.unwritten_fields();
    QString said = tr("站点 %1 控制器中的参数已保存到 %2")
                       .arg(file.source_node.value_or(0))
                       .arg(QDir::toNativeSeparators(path));
    if (!unwritten.isEmpty())
        said += tr(" (面板上 %n 个未写入的修改不在文件中)", nullptr, int(unwritten.size()));
    host_->show_success(said);
}

// --- load ---

ParamFileActions::ReadFile ParamFileActions::read_and_check(const QString &path)
{
    // A file that cannot be loaded throws, which reaches the GUI side as the outcome's failure.
    // Values out of range do not throw; they come back as a list, so fill_panel can name them
    // together.
    ReadFile read{ParamFile::load(path), {}};
    read.range_problems = read.file.range_problems();
    return read;
}

// Called on the GUI thread at the start and end of a file read. Saving and applying stay enabled,
// as they do not use this flag.
void ParamFileActions::set_loading(bool on)
{
    loading_ = on;
    load_action->setEnabled(!on);
    compare_action->setEnabled(!on);
}

void ParamFileActions::load_parameters()
{
    if (loading_)
        return;
    const QString path = FileDialog::get_open_file_name(target_.dialog_parent(), tr("加载参数文件"), QString(), file_filter());
    if (!path.isEmpty())
        load_into_panel(path);
}

bool ParamFileActions::load_into_panel(const QString &path)
{
    // Tested here as well as in load_parameters, because this slotless entry can be called
    // directly, without the disabled action in the way. True means only that the read has started.
    if (loading_)
        return false;
    // Read and checked on a pool thread: the window stays live (a stop goes
    // through) and the I/O worker free for exchanges.
    set_loading(true);
    call_in_pool(this, [path] { return read_and_check(path); },
                 [path](ParamFileActions *a, PoolOutcome<ReadFile> read) {
                     // Cleared before load_finished is emitted, so a receiver can start the next
                     // load from its slot.
                     a->set_loading(false);
                     emit a->load_finished(a->fill_panel(read, path));
                 });
    return true;
}

// Both checks come before the panel is touched, so a refused file leaves it exactly as it was. One
// value out of range refuses the whole file; fields the controller lacks do not, and the load
// still counts as filled.
bool ParamFileActions::fill_panel(const PoolOutcome<ReadFile> &read, const QString &path)
{
    if (read.failure) {
        MessageBox::warning(target_.dialog_parent(), tr("加载参数文件"),
                            tr("%1\n\n参数面板没有改变。").arg(QString::fromStdString(exception_message(read.failure))));
        return false;
    }
    const ParamFile &file = read.value->file;
    if (const QStringList &problems = read.value->range_problems; !problems.isEmpty()) {
        MessageBox::warning(target_.dialog_parent(), tr("加载参数文件"),
                            tr("参数文件 %1 中的以下参数超出寄存器范围:\n%2\n\n参数面板没有改变。")
                                .arg(QFileInfo(path).fileName(), problems.join(u'\n')));
        return false;
    }
    // The panel is shaped for the controller selected; before one is known,
    // for the file's own type.
    const DeviceType type = target_.device_type() ? target_.device_type() : file.device_type;
    target_.show_file_values(file, type);
    if (const QStringList missing = file.fields_missing_on(type); !missing.isEmpty())
        MessageBox::information(target_.dialog_parent(), tr("加载参数文件"),
                                tr("当前控制器没有以下参数，未填入: %1").arg(missing.join(QStringLiteral(", "))));
    FileDialog::remember(path);
    // The panel now shows the file's values; what the controller does not
    // hold is marked until written.
    const int unwritten = int(target_.unwritten_fields().size());
    const QString file_name = QFileInfo(path).fileName();
    // The number of differing fields is reported only when the panel has been read from a
    // controller; otherwise there are no controller values for it to refer to.
    host_->show_success(target_.panel_read_from_controller()
                            ? tr("已把 %1 加载到参数面板: %n 个参数与控制器不同, 尚未写入", nullptr, unwritten)
                                  .arg(file_name)
                            : tr("已把 %1 加载到参数面板; 尚未写入任何控制器").arg(file_name));
    return true;
}

// --- compare ---

void ParamFileActions::compare_with_controller()
{
    if (loading_)
        return;
    // The node is fixed before the file dialog opens, so the comparison stays with it even if the
    // selection changes while the file is chosen or read.
    const int id = selected_node();
    if (id < 0)
        return;
    const QString path = FileDialog::get_open_file_name(target_.dialog_parent(), tr("与控制器比较"), QString(), file_filter());
    if (path.isEmpty())
        return;
    // The file is read on a pool thread, the node on the I/O worker.
    set_loading(true);
    // The file is loaded without the range check that a load into the panel gets: nothing is
    // filled in here, so an out-of-range value can simply be shown beside the controller's.
    call_in_pool(this, [path] { return ParamFile::load(path); },
                 [path, id](ParamFileActions *a, PoolOutcome<ParamFile> read) {
                     a->set_loading(false);
                     if (read.failure) {
                         MessageBox::warning(a->target_.dialog_parent(), tr("与控制器比较"),
                                             QString::fromStdString(exception_message(read.failure)));
                         // Emitted on failure too, so that whoever waits for the comparison sees
                         // it end.
                         emit a->compare_shown();
                         return;
                     }
                     FileDialog::remember(path);
                     // The file part is over by now and loading_ is false, so another file can be
                     // opened while the node is still being read.
                     a->compare_read(*read.value, QFileInfo(path).fileName(), id);
                 });
}

void ParamFileActions::compare_read(const ParamFile &file, const QString &name, int id)
{
    const QPointer<ParamFileActions> self(this);
    RequestService *service = service_;
    // The file and its name are captured by value, because the task runs after this call has
    // returned.
    host_->submit_call([service, id, self, file, name] {
        try {
            const ParamFile controller = ParamOperations(*service).read_node(id);
            on_gui(self, [=](ParamFileActions *a) { a->show_compare(file, name, controller, id); });
        } catch (...) {
            on_gui(self, [](ParamFileActions *a) { emit a->compare_shown(); });
            throw;
        }
    });
}

void ParamFileActions::show_compare(const ParamFile &file, const QString &file_name, const ParamFile &controller,
                                    int node)
{
    // One comparison is open at a time, whichever kind it is: show_station_compare uses the same
    // pointer and closes the earlier dialog in the same way.
    if (compare_dialog_)
        compare_dialog_->close();
    auto *dialog = new ParamCompareDialog(file, file_name, controller, node, target_.dialog_parent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    compare_dialog_ = dialog;
    dialog->show();
    emit compare_shown();
}

// --- compare with another station ---

void ParamFileActions::fill_station_menu()
{
    compare_station_menu->clear();
    // With no valid selection this is -1 and the full list is offered; choosing an entry then ends
    // in selected_node's warning.
    const int selected = host_->selected_station_gone() ? -1 : target_.panel_node();
    for (const Station &station : host_->stations()) {
        if (station.id == selected)
            continue;
        QAction *action = compare_station_menu->addAction(station.text());
        // Copied so that the action keeps the id itself and not a reference to the loop's station.
        const int id = station.id;
        connect(action, &QAction::triggered, this, [this, id] { compare_with_station(id); });
    }
    if (compare_station_menu->isEmpty())
        compare_station_menu->addAction(tr("(没有其他站点)"))->setEnabled(false);
}

void ParamFileActions::compare_with_station(int other)
{
    const int id = selected_node();
    // The selection can have moved to the chosen station; a station is not compared with itself,
    // and nothing is said.
    if (id < 0 || other == id)
        return;
    const QPointer<ParamFileActions> self(this);
    RequestService *service = service_;
    host_->submit_call([service, id, other, self] {
        try {
            ParamOperations operations(*service);
            // Both nodes are read one after the other in a single task. If either read throws, no
            // dialog is shown, and a failure of the first skips the second.
            const ParamFile left = operations.read_node(id);
            const ParamFile right = operations.read_node(other);
            on_gui(self, [=](ParamFileActions *a) { a->show_station_compare(left, right); });
        } catch (...) {
            on_gui(self, [](ParamFileActions *a) { emit a->compare_shown(); });
            throw;
        }
    });
}

void ParamFileActions::show_station_compare(const ParamFile &left, const ParamFile &right)
{
    if (compare_dialog_)
        compare_dialog_->close();
    auto *dialog = new ParamCompareDialog(left, right, target_.dialog_parent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    compare_dialog_ = dialog;
    dialog->show();
    emit compare_shown();
}

// --- apply ---

ParamFile ParamFileActions::panel_set() const
{
    // Only the device type and the motor values are filled in; the rest of the set keeps its
    // defaults, so it carries no controller name or source node from here.
    ParamFile set;
    set.device_type = target_.device_type();
    set.motor = target_.panel_motor_param();
    return set;
}

void ParamFileActions::apply_to_stations()
{
    // An open dialog is brought to the front and not replaced, unlike a comparison, since a run
    // may be under way in it.
    if (apply_dialog_) {
        apply_dialog_->raise();
        apply_dialog_->activateWindow();
        return;
    }
    // The dialog gets a function and not a finished set, so the panel's values are taken when it
    // calls for them, including edits made after it was opened.
    auto *dialog = new ParamApplyDialog(service_, host_, host_->stations(),
                                        [this] { return panel_set(); }, target_.dialog_parent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    apply_dialog_ = dialog;
    dialog->show();
}

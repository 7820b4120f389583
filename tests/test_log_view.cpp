// The log view as a tool: frames of the trace decoded, the filter, pause, copy,
// saving the lines shown, and recording every line to a file that survives a
// clear and a crash of the program.
#include "modbus/trace_frame.h"
#include "services/request_service.h"
#include "support/bus_window.h"
#include "views/shared/app_settings.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/log/log_model.h"
#include "views/log/log_recorder.h"
#include "views/log/log_scroll_bar.h"
#include "views/log/log_view.h"
#include "views/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The child process of the crash test: records into the file named by this
// variable, logs lines and aborts without any orderly shutdown.
const char *const crash_child_variable = "LOG_VIEW_CRASH_CHILD_FILE";
// The parent builds the lines it expects from the same count and child_line(), so the two
// processes agree without passing any data back.
constexpr int crash_child_lines = 300;

QString child_line(int n) { return QStringLiteral("12:00:00.%1 >>> 第 %2 行").arg(n % 1000, 3, 10, QChar(u'0')).arg(n); }

// Runs in the child process and never returns. A recording that cannot start ends with exit code
// 3, which is a normal exit, so the parent's check for CrashExit tells it from the intended abort.
[[noreturn]] void record_then_crash(const QString &path)
{
    LogView view;
    if (!view.start_recording(path))
        std::_Exit(3);
    for (int n = 0; n < crash_child_lines; ++n)
        view.append_message(child_line(n));
    std::abort(); // no event loop ran: the view has not even inserted the lines
}

// The clock reading of a time of day today.
std::chrono::system_clock::time_point today_at(const QTime &time)
{
    // The time is taken as local time on the current date, then passed on as milliseconds since
    // the epoch, the count that system_clock uses.
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(QDateTime(QDate::currentDate(), time).toMSecsSinceEpoch()));
}

// The frame that the driver logs for a trace line of the tests
// ("12:00:00.000 >>> 01 03 ..."; "12:00:00.000 <<<" when nothing came back),
// built from its parts; none for any other line.
std::optional<TraceFrame> frame_of(const QString &line)
{
    // The byte group may repeat zero times, so a bare "<<<" is a frame without bytes. One bad
    // digit, as in "01 0G", or a space at the end makes the whole line plain text.
    static const QRegularExpression trace(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (>>>|<<<)((?: [0-9A-F]{2})*)$"));
    const QRegularExpressionMatch match = trace.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    TraceFrame frame;
    frame.sent = match.captured(2) == QStringLiteral(">>>");
    // fromHex skips the spaces between the pairs, so " 01 03" gives two bytes, and an empty
    // capture gives an empty array.
    frame.bytes = QByteArray::fromHex(match.captured(3).toLatin1());
    frame.time = today_at(QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz")));
    return frame;
}

// Builds a frame straight from hexadecimal text. An empty text stands for silence, and the time of
// day matters just to tests that compare the printed line.
TraceFrame frame(bool sent, const char *hex, const QTime &time = QTime(12, 0))
{
    return TraceFrame{sent, QByteArray::fromHex(hex), today_at(time)};
}

// Errors come back as a line of text instead of a failure, so the caller's QCOMPARE shows the
// reason next to what it expected. A last line without its line end counts as an error too.
QStringList file_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return {QStringLiteral("<no line end at the end>")};
    QStringList lines = text.split(u'\n');
    // The text ends with a line end, so the split leaves an empty last piece: "a\nb\n" gives "a",
    // "b" and "". An empty file gives one empty piece and so ends as an empty list.
    lines.removeLast();
    return lines;
}

} // namespace

// Each test function, and each data row, gets a new view from init(). The temporary folder lives
// as long as the test object and is shared, so tests must write to different file names.
class TestLogView : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<LogView> view;

    // Appends and waits until the view holds the lines.
    void log(const QStringList &lines)
    {
        // Appended lines wait for a batch before they enter the model, so the count is taken first
        // and the wait below runs the event loop until it has grown. stored_count() also counts
        // lines that a filter hides; a text with a line break inside would add more than one and
        // never match.
        const int before = view->log_model()->stored_count();
        for (const QString &line : lines)
            view->append_message(line);
        QTRY_COMPARE(view->log_model()->stored_count(), before + lines.size());
    }
    // The same, the trace lines among them appended as the frames they show
    // (as the driver logs them), the other lines as text.
    void log_frames(const QStringList &lines)
    {
        const int before = view->log_model()->stored_count();
        for (const QString &line : lines) {
            // Whether a line goes in as a frame or as text decides if it can be decoded later, so
            // the choice is made for each line here.
            if (const auto frame = frame_of(line))
                view->append_frame(*frame);
            else
                view->append_message(line);
        }
        QTRY_COMPARE(view->log_model()->stored_count(), before + lines.size());
    }

private slots:
    void init()
    {
        view = std::make_unique<LogView>();
        view->resize(500, 300);
        view->show();
        // Tests that grab the picture or read the scroll bar need a window that is really laid out
        // and painted.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        // The view goes first, then the answerer. Tests set answerers that capture their own
        // locals by reference, so none may stay behind for the next test, even when a check ended
        // the test early.
        view.reset();
        FileDialog::set_answerer({});
    }

    void frames_decoded_data();
    void frames_decoded();
    void decoding_pairs_reply_with_request_across_status_lines();
    void status_line_like_a_trace_line_not_decoded();
    void frames_kept_as_frames();
    void frames_and_lines_keep_their_order_through_the_window();
    void trace_of_the_bus_decoded();
    void filter_hides_and_shows();
    void filter_box_applies_what_is_typed();
    void saved_file_equals_lines_shown_data();
    void saved_file_equals_lines_shown();
    void save_dialog_remembers_only_a_folder_that_worked();
    void polling_frames_hidden_by_the_switch();
    void copy_all_and_the_menu();
    void pause_keeps_lines_arriving_without_scrolling();
    void long_log_scroll_bar_copies_its_picture();
    void recording_survives_a_clear_and_rotates();
    void recording_survives_a_crash();
};

// A reply carries no register address, so its row names the request in "before" to get a register
// name. An empty "before" means that the line is decoded on its own.
void TestLogView::frames_decoded_data()
{
    QTest::addColumn<QString>("before"); // the line just above, decoded first
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    const QString t = QStringLiteral("12:00:00.000 ");
    const QString read_pos = t + ">>> 01 03 60 0E 00 02 BB C8";
    const QString write_mode = t + ">>> 01 06 60 07 00 05 E6 08";
    const QString read_mode = t + ">>> 01 03 60 07 00 01 2B CB";
    QTest::newRow("write one register") << "" << write_mode << "01 W WORK_MODE = 5";
    QTest::newRow("its echo") << write_mode << t + "<<< 01 06 60 07 00 05 E6 08" << "01 W WORK_MODE = 5";
    // A request shows its register count in place of values: ×2 here, and nothing for a count of
    // one, as in the next row.
    QTest::newRow("read request") << "" << read_pos << "01 R MOTOR_POSITION ×2";
    QTest::newRow("read one register") << "" << read_mode << "01 R WORK_MODE";
    QTest::newRow("reply: one register") << read_mode << t + "<<< 01 03 02 00 05 78 47" << "01 R WORK_MODE = 5";
    // The high word comes first: FF FF FC 18 is 0xFFFFFC18, which is -1000 as a signed 32-bit
    // number.
    QTest::newRow("reply: signed 32-bit") << read_pos << t + "<<< 01 03 04 FF FF FC 18 BB 1D"
                                          << "01 R MOTOR_POSITION = -1000";
    QTest::newRow("reply: four registers") << t + ">>> 02 03 10 01 00 04 11 3A"
                                           << t + "<<< 02 03 08 00 01 00 02 00 03 00 04 02 50"
                                           << "02 R DEVICE_TYPE ×4 = 1, 2, 3, 4";
    QTest::newRow("reply: device type") << t + ">>> 02 03 10 01 00 01 D1 39" << t + "<<< 02 03 02 35 18 EB 1E"
                                        << "02 R DEVICE_TYPE = 0x3518 (类型 3)";
    // The four bytes 56 31 2E 32 are the ASCII codes of "V1.2": two registers read as text, not as
    // numbers.
    QTest::newRow("reply: version text") << t + ">>> 01 03 10 24 00 02 80 C0" << t + "<<< 01 03 04 56 31 2E 32 26 01"
                                         << "01 R SOFTWARE_VERSION = \"V1.2\"";
    QTest::newRow("reply without its request") << "" << t + "<<< 01 03 02 00 05 78 47" << "01 R = 5";
    // The request asked for two registers and the reply holds one, so the two are not paired and
    // the register name is left out.
    QTest::newRow("reply to another count") << read_pos << t + "<<< 01 03 02 00 05 78 47" << "01 R = 5";
    // Both registers make one value: 00 00 03 E8 is 1000, so no ×2 is shown.
    QTest::newRow("write of a 32-bit register") << "" << t + ">>> 01 10 60 03 00 02 04 00 00 03 E8 1B 06"
                                                << "01 M MAX_SPEED = 1000";
    // The echo of a multiple write repeats the address and count but no values, so the count is
    // all there is to show.
    QTest::newRow("its echo, several") << "" << t + "<<< 01 10 60 03 00 02 AF C8" << "01 M MAX_SPEED ×2";
    QTest::newRow("write of three registers") << "" << t + ">>> 01 10 60 3E 00 03 06 00 01 00 02 00 03 A5 8A"
                                              << "01 M OFFLINE_CMD ×3 = 1, 2, 3";
    QTest::newRow("register not in the map") << "" << t + ">>> 01 06 12 34 00 07 8C BE" << "01 W 0x1234 = 7";
    // In an exception reply the function code has its top bit set: 0x90 is 0x10, a multiple write,
    // with exception code 04.
    QTest::newRow("exception: illegal function") << "" << t + "<<< 01 90 04 4D C3" << "01 M 异常 04: 从站设备故障";
    QTest::newRow("exception after its request") << read_mode << t + "<<< 01 83 02 C0 F1"
                                                  << "01 R WORK_MODE 异常 02: 非法数据地址";
    QTest::newRow("exception: illegal value") << write_mode << t + "<<< 01 86 03 02 61"
                                              << "01 W WORK_MODE 异常 03: 非法数据值";
    QTest::newRow("other function") << "" << t + ">>> 01 04 00 00 00 01 31 CA" << "01 F04";
    // The last byte is 48 where the good reply has 47. The contents are then not decoded at all,
    // though a matching request stands above.
    QTest::newRow("CRC error") << read_mode << t + "<<< 01 03 02 00 05 78 48" << "CRC 错误";
    // Two bytes cannot even hold an address, a function and a CRC, so the line is reported as too
    // short.
    QTest::newRow("garbage") << read_mode << t + "<<< FF 00" << "帧过短";
    // The byte count says 4 but two data bytes follow. The node and function are still shown,
    // without a register or a value.
    QTest::newRow("byte count does not fit") << read_mode << t + "<<< 01 03 04 00 05 98 46" << "01 R 长度不符";
    // An empty received frame is a result of its own, silence after a request, and differs from a
    // status line, which decodes to nothing.
    QTest::newRow("nothing came back") << read_mode << t + "<<<" << "无应答";
    QTest::newRow("status line") << "" << "串口已连接" << "";
    QTest::newRow("not hexadecimal") << "" << t + ">>> 01 0G" << "";
}

void TestLogView::frames_decoded()
{
    QFETCH(QString, before);
    QFETCH(QString, line);
    QFETCH(QString, text);
    // The view, fed the frames as the driver logs them, shows the line as it
    // was and decodes it (a line that is no frame is text: never decoded).
    QStringList lines{line};
    // The earlier line has to come first in the log, because a reply is paired with a request
    // above it.
    if (!before.isEmpty())
        lines.prepend(before);
    log_frames(lines);
    LogModel *model = view->log_model();
    const int row = model->rowCount() - 1;
    QCOMPARE(model->frame_at(static_cast<std::size_t>(row)).has_value(), frame_of(line).has_value());
    // Decoding is switched on after the lines are in, so it must also work on rows already held.
    // line() stays the bare trace line; the decoded text is kept apart from it.
    view->set_decoding(true);
    QCOMPARE(model->line(row), line);
    QCOMPARE(model->decoded(row), text);
}

void TestLogView::decoding_pairs_reply_with_request_across_status_lines()
{
    const QString t = QStringLiteral("12:00:00.000 ");
    log_frames({t + ">>> 01 03 60 07 00 01 2B CB", QStringLiteral("正在扫描站点 2..."), t + "<<< 01 03 02 00 05 78 47",
                t + "<<< 01 03 02 00 05 78 47"});
    view->set_decoding(true);
    QVERIFY(view->decode_action()->isChecked());
    // The decoded texts line up in one column: the request is 40 characters long and gets 2
    // spaces, the reply is 37 long and gets 5, so both decoded texts start after 42 characters.
    const QString pad(2, u' ');
    QCOMPARE(view->shown_lines(), (QStringList{
                                      t + ">>> 01 03 60 07 00 01 2B CB" + pad + "01 R WORK_MODE",
                                      QStringLiteral("正在扫描站点 2..."),
                                      t + "<<< 01 03 02 00 05 78 47" + QString(5, u' ') + "01 R WORK_MODE = 5",
                                      // a second reply answers nothing
                                      t + "<<< 01 03 02 00 05 78 47" + QString(5, u' ') + "01 R = 5",
                                  }));
    // The decoded text is painted beside the line.
    const QImage decoded = view->viewport()->grab().toImage();
    // Triggering the checked action switches decoding off again. The picture must change, and
    // shown_lines() must fall back to the bare lines.
    view->decode_action()->trigger();
    QVERIFY(!view->log_model()->decoding());
    QVERIFY(view->viewport()->grab().toImage() != decoded);
    QCOMPARE(view->shown_lines(), view->lines());
}

// A status line is text, whatever it looks like: it is shown as logged, never
// decoded, and a reply below it is not paired with it.
void TestLogView::status_line_like_a_trace_line_not_decoded()
{
    // The same two texts go in once as text and once as frames, so the lines look alike and
    // nothing but their kind can explain a difference in decoding.
    const QString request = QStringLiteral("12:00:00.000 >>> 01 03 60 07 00 01 2B CB");
    const QString reply = QStringLiteral("12:00:00.000 <<< 01 03 02 00 05 78 47");
    view->append_message(request); // text, not a frame
    view->append_frame(frame(false, "01 03 02 00 05 78 47"));
    view->append_frame(frame(true, "01 03 60 07 00 01 2B CB"));
    view->append_message(reply); // text again
    view->set_decoding(true);
    LogModel *model = view->log_model();
    QCOMPARE(view->lines(), (QStringList{request, reply, request, reply}));
    QVERIFY(!model->frame_at(0));
    QVERIFY(model->frame_at(1));
    QVERIFY(model->frame_at(2));
    QVERIFY(!model->frame_at(3));
    QCOMPARE(model->decoded(0), QString());
    QCOMPARE(model->decoded(1), QStringLiteral("01 R = 5")); // the request above it is text
    QCOMPARE(model->decoded(2), QStringLiteral("01 R WORK_MODE"));
    QCOMPARE(model->decoded(3), QString());
    QCOMPARE(view->shown_lines(), (QStringList{request, reply + QString(5, u' ') + "01 R = 5",
                                               request + QString(2, u' ') + "01 R WORK_MODE", reply}));
    // The filter finds the decoded text of frames only.
    view->set_filter(QStringLiteral("01 R"));
    // Rows count what the filter lets through: rows 0 and 1 are now the stored entries 1 and 2.
    // Neither raw line contains "01 R", so the match comes from the decoded text.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->line(0), reply);
    QCOMPARE(model->line(1), request);
}

// Frames are held as frames: their lines, copies, saved and recorded text are
// the trace lines, and the frame comes back whole.
void TestLogView::frames_kept_as_frames()
{
    const QString path = dir.filePath(QStringLiteral("frames-recorded.txt"));
    QVERIFY(view->start_recording(path));
    const TraceFrame request = frame(true, "01 03 20 28 00 01 0F C2", QTime(9, 5, 7, 215));
    const TraceFrame silence = frame(false, "", QTime(9, 5, 7, 415));
    const TraceFrame reply = frame(false, "01 03 02 00 05 78 47", QTime(23, 59, 59, 999));
    // Five appends make six lines, as the last text has a line break inside. They cover the ways
    // in: append_frame, append_message, and append_entry with a frame and with text.
    view->append_frame(request);
    view->append_frame(silence);
    view->append_message(QStringLiteral("  串口已连接  "));
    view->append_entry(LogEntry(reply));
    view->append_entry(LogEntry(QStringLiteral("first\nsecond")));
    const QStringList expected{"09:05:07.215 >>> 01 03 20 28 00 01 0F C2", "09:05:07.415 <<<", "串口已连接",
                               "23:59:59.999 <<< 01 03 02 00 05 78 47", "first", "second"};
    QCOMPARE(view->line_count(), 6);
    // The same list is asked for before and after the lines move into the model. shown_lines() in
    // between brings in the waiting lines, so the first call sees them waiting and the last one
    // stored.
    QCOMPARE(view->lines(), expected); // waiting for their batch
    QCOMPARE(view->shown_lines(), expected);
    QCOMPARE(view->lines(), expected); // inserted
    view->stop_recording();
    QCOMPARE(file_lines(path), expected);
    const QString saved = dir.filePath(QStringLiteral("frames-saved.txt"));
    QVERIFY(view->save_to(saved));
    QCOMPARE(file_lines(saved), expected);

    LogModel *model = view->log_model();
    QCOMPARE(model->stored_count(), 6);
    for (int i = 0; i < model->stored_count(); ++i) {
        const auto kept = model->frame_at(static_cast<std::size_t>(i));
        // Entries 0, 1 and 3 went in as frames. The others are text and must give no frame.
        QCOMPARE(kept.has_value(), i == 0 || i == 1 || i == 3);
        // The stored line must equal what log_line() makes of the frame, so the text can be built
        // from the frame whenever it is needed.
        if (kept)
            QCOMPARE(log_line(*kept), model->stored_line(i));
    }
    QCOMPARE(model->frame_at(0)->bytes, request.bytes);
    QVERIFY(model->frame_at(0)->sent);
    // Just the time of day is compared, since the frame was built on today's date.
    QCOMPARE(TraceFrame::time_of_day(model->frame_at(0)->time), QTime(9, 5, 7, 215));
    QVERIFY(model->frame_at(1)->bytes.isEmpty());
    QVERIFY(!model->frame_at(1)->sent);
    QCOMPARE(model->frame_at(3)->bytes, reply.bytes);
    QVERIFY(!model->frame_at(3)->sent);
    QVERIFY(!model->frame_at(6)); // past the end
    QCOMPARE(model->data(model->index(3)).toString(), expected[3]);

    // After a clear, an index that was valid before must give no frame instead of an old one.
    view->clear();
    QCOMPARE(view->line_count(), 0);
    QVERIFY(!model->frame_at(0));
}

// The window's log_message and log_frame, called in turn from the I/O worker:
// the lines and frames reach the view in the order of the calls, the frames
// as frames.
void TestLogView::frames_and_lines_keep_their_order_through_the_window()
{
    BusWindow app;
    MainWindowApp *window = app.window;
    LogView *log_view = window->log_viewer;
    QVERIFY(app.drain());
    // The window may have logged lines of its own by now, so this count is the offset for
    // everything checked below.
    const int before = log_view->line_count();
    const TraceFrame request = frame(true, "01 03 60 07 00 01 2B CB");
    const TraceFrame reply = frame(false, "01 03 02 00 05 78 47");
    // Text and frames enter through two different functions. Alternating them on the worker thread
    // would show if either kind could overtake the other on its way to the view.
    QVERIFY(app.run_on_worker([&] {
        for (int i = 0; i < 50; ++i) {
            window->log_message(QStringLiteral("line %1").arg(i));
            window->log_frame(request);
            window->log_message(QStringLiteral("between %1").arg(i));
            window->log_frame(reply);
        }
    }));
    QStringList expected;
    // Each round gives four lines, text, request, text, reply, so 50 rounds make 200.
    for (int i = 0; i < 50; ++i)
        expected << QStringLiteral("line %1").arg(i) << log_line(request) << QStringLiteral("between %1").arg(i)
                 << log_line(reply);
    QTRY_COMPARE(log_view->line_count(), before + expected.size());
    QCOMPARE(log_view->lines().mid(before), expected);
    // Whoever listens to the text of every line gets the frames' trace lines too.
    QCOMPARE(app.lines().mid(app.lines().size() - 4),
             (QStringList{"line 49", request.text(), "between 49", reply.text()}));
    // Brings the waiting lines into the model at once, so that the stored count can be compared
    // without another wait.
    log_view->flush();
    LogModel *model = log_view->log_model();
    QCOMPARE(model->stored_count(), before + expected.size());
    // Counted from the offset, the odd positions are the frames: 1 and 3 of each round of four.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(model->frame_at(static_cast<std::size_t>(before + i)).has_value(), i % 2 == 1);
    log_view->set_decoding(true);
    QCOMPARE(model->decoded(before + 1), QStringLiteral("01 R WORK_MODE"));
    QCOMPARE(model->decoded(before + 3), QStringLiteral("01 R WORK_MODE = 5")); // across the status line
    QCOMPARE(model->decoded(before + 2), QString());
}

// The driver's own trace of a write and a read on the simulated bus.
void TestLogView::trace_of_the_bus_decoded()
{
    // Unlike the tests with made-up frames, this one has the driver log its own traffic with node
    // 1, so it also checks that real frames reach the view in a form that can be decoded.
    BusWindow app(Nodes{{.id = 1}});
    RequestService *service = app.window->request_service;
    const QString port = app.bus.port_name();
    QVERIFY(app.run_on_worker([=] {
        service->connect_serial(port, 9600, QStringLiteral("N"), 8, 1.0);
        service->driver()->write_data(1, Xqt518Nw_Address::WORK_MODE, 3);
        service->driver()->read_data(1, Xqt518Nw_Address::WORK_MODE, 1);
    }));
    LogView *log_view = app.window->log_viewer;
    QTRY_VERIFY(log_view->line_count() >= 4);
    log_view->set_decoding(true);
    // The raw lines hold hexadecimal bytes and no register name, so this lower-case filter matches
    // through the decoded text, whatever its case, and drops the messages about the connection.
    log_view->set_filter(QStringLiteral("work_mode"));
    QStringList decoded;
    // The decoded text follows the last double space, as the trace line itself has single spaces
    // between its parts.
    for (const QString &line : log_view->shown_lines())
        decoded.append(line.mid(line.lastIndexOf(QStringLiteral("  ")) + 2));
    // The write and its echo decode alike, then come the read request and its reply: four lines
    // for two operations.
    QCOMPARE(decoded, (QStringList{"01 W WORK_MODE = 3", "01 W WORK_MODE = 3", "01 R WORK_MODE",
                                   "01 R WORK_MODE = 3"}));
}

void TestLogView::filter_hides_and_shows()
{
    const QStringList all{"12:00:00.000 >>> 01 03 60 01 00 01 DA 0A", "串口已连接", "12:00:00.010 <<< 01 03 02 00 00 B8 44",
                          "status poll 01 03 60 01"};
    log(all);
    LogModel *model = view->log_model();
    // The first line has these bytes in its frame and the last in its text. The reply between them
    // has 01 03 02 and is hidden.
    view->set_filter(QStringLiteral("01 03 60 01"));
    QCOMPARE(view->shown_lines(), (QStringList{all[0], all[3]}));
    view->set_filter(QStringLiteral("STATUS POLL")); // case does not matter
    QCOMPARE(view->shown_lines(), QStringList{all[3]});
    // Lines arriving meanwhile: held all, shown when they match.
    log({QStringLiteral("another status poll"), QStringLiteral("unrelated")});
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(view->shown_lines(), (QStringList{all[3], "another status poll"}));
    // The filter hides lines but drops none: four lines at first and two more make 6, though two
    // rows are shown.
    QCOMPARE(view->line_count(), 6);
    view->set_filter(QStringLiteral("nothing like it"));
    QCOMPARE(model->rowCount(), 0);
    view->set_filter(QString());
    QCOMPARE(view->shown_lines(), (all + QStringList{"another status poll", "unrelated"}));
    // The item at the centre of the last row's rectangle is row 5 just when that row lies inside
    // the viewport, so this shows that the view went back to the end once the filter was lifted.
    QCOMPARE(view->indexAt(view->visualRect(model->index(5)).center()).row(), 5); // the newest in sight
}

void TestLogView::filter_box_applies_what_is_typed()
{
    log({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("alphabet")});
    QWidget holder;
    QLineEdit *box = view->make_filter_box(&holder);
    QTest::keyClicks(box, QStringLiteral("alph"));
    // The wait allows the typed text to take effect a little later than the key clicks, so the box
    // need not filter at each key.
    QTRY_COMPARE(view->log_model()->filter(), QStringLiteral("alph"));
    QCOMPARE(view->shown_lines(), (QStringList{"alpha", "alphabet"}));
    box->clear();
    QTRY_COMPARE(view->log_model()->rowCount(), 3);
}

// The lists hold the text as it must stand in the file: the space after "<<<" is gone, while the
// indent after an inner line break is kept.
void TestLogView::saved_file_equals_lines_shown_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("every line") << QString()
                                << QStringList{"12:00:00.000 >>> 01 03 20 28 00 01 0F C2", "扫描完成",
                                               "12:00:00.050 <<<", "first", "  indented"};
    QTest::newRow("filtered") << QStringLiteral(">>>") << QStringList{"12:00:00.000 >>> 01 03 20 28 00 01 0F C2"};
}

// The save dialog starts next time in the folder of the last save that
// worked: a folder where the save failed is not offered again, and one of
// /proc never is (a dialog opened there hangs on guessing its files' types).
void TestLogView::save_dialog_remembers_only_a_folder_that_worked()
{
    // A settings file of its own keeps the test away from the user's settings and makes it start
    // with no folder remembered.
    QTemporaryDir settings;
    AppSettings::open_file(settings.filePath(QStringLiteral("zorvmodbus.conf")));
    const QString filter = QStringLiteral("文本文件 (*.txt);;所有文件 (*)");
    QString answer = QStringLiteral("/proc/nothere/log.txt");
    // The answer is captured by reference, so assigning a new path below changes what the next
    // dialog returns.
    FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &) { return answer; });
    QStringList warnings;
    // Answering the warning in code keeps a modal box from blocking the test, and its title is
    // noted to show that the save did fail.
    MessageBox::set_answerer([&](QMessageBox::Icon, const QString &title, const QString &) {
        warnings << title;
        return QMessageBox::Ok;
    });
    view->append_message(QStringLiteral("one line"));
    view->save_action()->trigger();
    QCOMPARE(warnings, QStringList{QStringLiteral("保存日志")});
    QCOMPARE(FileDialog::last_folder(view.get(), FileDialog::Kind::Save, filter), QString());

    answer = dir.filePath(QStringLiteral("worked.txt"));
    view->save_action()->trigger();
    // Still one warning, the earlier one, so the second save went through without a message.
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(FileDialog::last_folder(view.get(), FileDialog::Kind::Save, filter), QDir(dir.path()).absolutePath());
    // Both answerers refer to locals of this function, so they are taken away before it returns.
    FileDialog::set_answerer({});
    MessageBox::set_answerer({});
    AppSettings::close();
}

// The switch hides the frames of the program's own polls, the user's frames
// and the status lines stay; off, every line is back.
void TestLogView::polling_frames_hidden_by_the_switch()
{
    const auto at = std::chrono::system_clock::now();
    // This local helper hides the frame() above, because the origin matters here. The bytes are
    // given without a CRC, as this test needs no decoding.
    auto frame = [&](TraceOrigin origin, const char *hex) {
        return LogEntry(TraceFrame{true, QByteArray::fromHex(hex), at, origin});
    };
    // One frame of the user, one status line and four frames of the program's polls, each with
    // another origin, so two of the six entries may stay in sight.
    for (const LogEntry &entry :
         {frame(TraceOrigin::User, "010300010001"), frame(TraceOrigin::Liveness, "020300020001"),
          LogEntry(QStringLiteral("status line")), frame(TraceOrigin::StatusPoll, "030300030001"),
          frame(TraceOrigin::Plot, "040300040001"), frame(TraceOrigin::Watch, "050300050001")})
        view->append_entry(entry);
    QCOMPARE(view->line_count(), 6);
    // The switch works on lines already in the log. The second trigger below brings back all six,
    // so the frames were hidden and not removed.
    view->hide_polling_action()->trigger();
    QStringList shown = view->shown_lines();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].endsWith(QStringLiteral(">>> 01 03 00 01 00 01")), qPrintable(shown[0]));
    QCOMPARE(shown[1], QStringLiteral("status line"));
    view->hide_polling_action()->trigger();
    QCOMPARE(view->shown_lines().size(), 6);
}

void TestLogView::saved_file_equals_lines_shown()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, saved);
    // One message with a line break becomes two lines of the log. The trace line in it is text
    // here, as it came through append_message.
    view->append_message(QStringLiteral("12:00:00.000 >>> 01 03 20 28 00 01 0F C2\n扫描完成"));
    view->append_message(QStringLiteral("12:00:00.050 <<< ")); // trimmed on arrival
    view->append_message(QStringLiteral("first\n  indented")); // inner white space is kept
    view->set_filter(filter);

    // The data tag is part of the name, because the rows share the folder and must not read each
    // other's file.
    const QString path = dir.filePath(QStringLiteral("saved-%1.txt").arg(QTest::currentDataTag()));
    QString caption;
    // A dialog of another kind would get an empty answer and leave no file, so the check of the
    // file also proves that a save dialog was asked for.
    FileDialog::set_answerer([&](FileDialog::Kind kind, const QString &title, const QString &) {
        caption = title;
        return kind == FileDialog::Kind::Save ? path : QString();
    });
    view->save_action()->trigger(); // the lines still waiting for their batch are saved too
    QCOMPARE(caption, QStringLiteral("保存日志"));
    QCOMPARE(file_lines(path), saved);
    // The file is compared with the view as well as with the fixed list, so the two cannot drift
    // apart.
    QCOMPARE(file_lines(path), view->shown_lines());
}

void TestLogView::copy_all_and_the_menu()
{
    QStringList texts;
    for (QAction *action : view->menu_actions())
        texts << action->text();
    // The whole list is compared, so adding, renaming or moving a menu action means changing it
    // here too.
    QCOMPARE(texts, (QStringList{"保存日志…", "全部复制", "暂停", "解码", "隐藏轮询帧", "记录到文件…"}));
    log({QStringLiteral("one"), QStringLiteral("二"), QStringLiteral("three")});
    // "one" and "three" contain an e and "二" does not, so the copy shows that the filter applies
    // although the action is named for copying everything.
    view->set_filter(QStringLiteral("e"));
    // Emptied first, so that text left from before cannot pass for the copy.
    QApplication::clipboard()->clear();
    view->copy_all_action()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\nthree"));
}

void TestLogView::pause_keeps_lines_arriving_without_scrolling()
{
    QStringList first;
    for (int i = 0; i < 100; ++i)
        first << QStringLiteral("line %1").arg(i);
    // A hundred lines are far more than a view 300 pixels high can show, so the scroll bar has a
    // range and following the end can be told from standing still.
    log(first);
    QScrollBar *bar = view->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    view->pause_action()->trigger();
    QVERIFY(view->paused());
    const int held = bar->value();
    QStringList more;
    for (int i = 100; i < 200; ++i)
        more << QStringLiteral("line %1").arg(i);
    log(more);
    QCOMPARE(view->log_model()->rowCount(), 200);
    // The lines did arrive, since the row count and the maximum grew, but the position is the one
    // from before the pause.
    QCOMPARE(bar->value(), held);
    QVERIFY(bar->maximum() > held);
    // Ending the pause from code must also uncheck the action, and the view jumps to the newest
    // line at once.
    view->set_paused(false);
    QVERIFY(!view->pause_action()->isChecked());
    QCOMPARE(bar->value(), bar->maximum());
}

// On a long log a new line moves the slider by less than a pixel: the scroll
// bar shows the same picture, copied instead of drawn by the style again.
void TestLogView::long_log_scroll_bar_copies_its_picture()
{
    QStringList lines;
    // With 20000 lines one more shifts the slider by a tiny part of a pixel, so the picture of the
    // bar should stay the same.
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    log(lines);
    auto *bar = qobject_cast<LogScrollBar *>(view->verticalScrollBar());
    QVERIFY(bar);
    // The bar must have been drawn by the style at least once, as there is nothing to copy before
    // that.
    QTRY_VERIFY(bar->styled_paints() > 0);
    const QImage before = bar->grab().toImage();
    const int drawn = bar->styled_paints();
    for (int i = 0; i < 5; ++i) {
        log({QStringLiteral("more %1").arg(i)});
        // repaint() paints at once instead of queuing it, so each of the five new lines really
        // causes a paint that the counter could have noticed.
        bar->repaint();
    }
    QCOMPARE(bar->value(), bar->maximum());
    // The unchanged counter shows that no paint went through the style, and the equal pictures
    // below show that the copy was right.
    QCOMPARE(bar->styled_paints(), drawn);
    QCOMPARE(bar->grab().toImage(), before);
    // Resized, it is drawn anew.
    view->resize(500, 400);
    QTRY_VERIFY(bar->styled_paints() > drawn);
}

void TestLogView::recording_survives_a_clear_and_rotates()
{
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QSignalSpy changes(view.get(), &LogView::recording_changed);
    // Set before the recording starts. A line takes 40 bytes and its line end one more, so two
    // make 82 and a third would make 123, over the limit of 100.
    view->recorder()->set_rotation_size(100);
    FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &) { return path; });
    view->record_action()->trigger();
    QVERIFY(view->record_action()->isChecked());
    QCOMPARE(view->recording_status(), QStringLiteral("记录到 ") + QDir::toNativeSeparators(path));
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        lines << QStringLiteral("12:00:00.%1 >>> 01 03 20 28 00 01 0F C2").arg(i, 3, 10, QChar(u'0')); // 40 bytes
    log(lines.mid(0, 4));
    // The clear falls between the fourth and fifth line. The recorder must carry on as if nothing
    // happened, though the view is empty.
    view->clear();
    log(lines.mid(4));
    view->record_action()->trigger(); // stops
    QVERIFY(!view->record_action()->isChecked());
    QVERIFY(view->recording_status().isEmpty());

    // Two 40-byte lines (and their line ends) per part of at most 100 bytes.
    const QStringList parts{path, LogRecorder::part_path(path, 2), LogRecorder::part_path(path, 3),
                            LogRecorder::part_path(path, 4)};
    // The first part keeps the chosen name; later ones get their number before the extension.
    QCOMPARE(parts[1], dir.filePath(QStringLiteral("record.2.txt")));
    QStringList recorded;
    for (const QString &part : parts) {
        QCOMPARE(QFileInfo(part).size(), 82);
        recorded += file_lines(part);
    }
    QCOMPARE(recorded, lines);
    // One signal for the start, three for the changes to parts 2, 3 and 4, and one for the stop,
    // which carries an empty path.
    QCOMPARE(changes.size(), 5);
    QCOMPARE(changes.at(0), (QVariantList{true, path}));
    QCOMPARE(changes.at(3), (QVariantList{true, parts[3]}));
    QCOMPARE(changes.at(4), (QVariantList{false, QString()}));
}

void TestLogView::recording_survives_a_crash()
{
    const QString path = dir.filePath(QStringLiteral("crash.txt"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable makes main() of the child go to record_then_crash() instead of the tests. The
    // rest of the environment is passed on, so the child runs on the same platform settings.
    env.insert(QString::fromLatin1(crash_child_variable), path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same program, started without arguments.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    // The file is worth reading just after a real crash: a child that could not record leaves with
    // code 3, which counts as a normal exit and fails here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QStringList expected;
    for (int n = 0; n < crash_child_lines; ++n)
        expected << child_line(n);
    // All 300 lines must be there, the last with its line end, although the child's view never got
    // to insert them. So a line has to reach the file while it is being appended.
    QCOMPARE(file_lines(path), expected);
}

// Written out instead of using a QTest macro, because the child of the crash test has to branch
// off before any test runs. The QApplication comes first, since the child creates a widget too.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(crash_child_variable))
        record_then_crash(qEnvironmentVariable(crash_child_variable));
    TestLogView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_log_view.moc"

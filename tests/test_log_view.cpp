// The log view as a tool: frames of the trace decoded, the filter, pause, copy,
// saving the lines shown, and recording every line to a file that survives a
// clear and a crash of the program.
#include "model/frame_decoder.h"
#include "services/request_service.h"
#include "support/bus_window.h"
#include "views/file_dialog.h"
#include "views/log_model.h"
#include "views/log_recorder.h"
#include "views/log_view.h"
#include "views/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

// The child process of the crash test: records into the file named by this
// variable, logs lines and aborts without any orderly shutdown.
const char *const crash_child_variable = "LOG_VIEW_CRASH_CHILD_FILE";
constexpr int crash_child_lines = 300;

QString child_line(int n) { return QStringLiteral("12:00:00.%1 >>> 第 %2 行").arg(n % 1000, 3, 10, QChar(u'0')).arg(n); }

[[noreturn]] void record_then_crash(const QString &path)
{
    LogView view;
    if (!view.start_recording(path))
        std::_Exit(3);
    for (int n = 0; n < crash_child_lines; ++n)
        view.append_message(child_line(n));
    std::abort(); // no event loop ran: the view has not even inserted the lines
}

QStringList file_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return {QStringLiteral("<no line end at the end>")};
    QStringList lines = text.split(u'\n');
    lines.removeLast();
    return lines;
}

} // namespace

class TestLogView : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<LogView> view;

    // Appends and waits until the view holds the lines.
    void log(const QStringList &lines)
    {
        const int before = view->log_model()->stored_count();
        for (const QString &line : lines)
            view->append_message(line);
        QTRY_COMPARE(view->log_model()->stored_count(), before + lines.size());
    }

private slots:
    void init()
    {
        view = std::make_unique<LogView>();
        view->resize(500, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        view.reset();
        FileDialog::set_answerer({});
    }

    void frames_decoded_data();
    void frames_decoded();
    void decoding_pairs_reply_with_request_across_status_lines();
    void trace_of_the_bus_decoded();
    void filter_hides_and_shows();
    void filter_box_applies_what_is_typed();
    void saved_file_equals_lines_shown_data();
    void saved_file_equals_lines_shown();
    void copy_all_and_the_menu();
    void pause_keeps_lines_arriving_without_scrolling();
    void recording_survives_a_clear_and_rotates();
    void recording_survives_a_crash();
};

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
    QTest::newRow("read request") << "" << read_pos << "01 R MOTOR_POSITION ×2";
    QTest::newRow("read one register") << "" << read_mode << "01 R WORK_MODE";
    QTest::newRow("reply: one register") << read_mode << t + "<<< 01 03 02 00 05 78 47" << "01 R WORK_MODE = 5";
    QTest::newRow("reply: signed 32-bit") << read_pos << t + "<<< 01 03 04 FF FF FC 18 BB 1D"
                                          << "01 R MOTOR_POSITION = -1000";
    QTest::newRow("reply: four registers") << t + ">>> 02 03 10 01 00 04 11 3A"
                                           << t + "<<< 02 03 08 00 01 00 02 00 03 00 04 02 50"
                                           << "02 R DEVICE_TYPE ×4 = 1, 2, 3, 4";
    QTest::newRow("reply without its request") << "" << t + "<<< 01 03 02 00 05 78 47" << "01 R = 5";
    QTest::newRow("reply to another count") << read_pos << t + "<<< 01 03 02 00 05 78 47" << "01 R = 5";
    QTest::newRow("write of a 32-bit register") << "" << t + ">>> 01 10 60 03 00 02 04 00 00 03 E8 1B 06"
                                                << "01 M MAX_SPEED = 1000";
    QTest::newRow("its echo, several") << "" << t + "<<< 01 10 60 03 00 02 AF C8" << "01 M MAX_SPEED ×2";
    QTest::newRow("write of three registers") << "" << t + ">>> 01 10 60 3E 00 03 06 00 01 00 02 00 03 A5 8A"
                                              << "01 M OFFLINE_CMD ×3 = 1, 2, 3";
    QTest::newRow("register not in the map") << "" << t + ">>> 01 06 12 34 00 07 8C BE" << "01 W 0x1234 = 7";
    QTest::newRow("exception: illegal function") << "" << t + "<<< 01 90 04 4D C3" << "01 M 异常 04: 从站设备故障";
    QTest::newRow("exception after its request") << read_mode << t + "<<< 01 83 02 C0 F1"
                                                  << "01 R WORK_MODE 异常 02: 非法数据地址";
    QTest::newRow("exception: illegal value") << write_mode << t + "<<< 01 86 03 02 61"
                                              << "01 W WORK_MODE 异常 03: 非法数据值";
    QTest::newRow("other function") << "" << t + ">>> 01 04 00 00 00 01 31 CA" << "01 F04";
    QTest::newRow("CRC error") << read_mode << t + "<<< 01 03 02 00 05 78 48" << "CRC 错误";
    QTest::newRow("garbage") << read_mode << t + "<<< FF 00" << "帧过短";
    QTest::newRow("byte count does not fit") << read_mode << t + "<<< 01 03 04 00 05 98 46" << "01 R 长度不符";
    QTest::newRow("nothing came back") << read_mode << t + "<<<" << "无应答";
    QTest::newRow("status line") << "" << "串口已连接" << "";
    QTest::newRow("not hexadecimal") << "" << t + ">>> 01 0G" << "";
}

void TestLogView::frames_decoded()
{
    QFETCH(QString, before);
    QFETCH(QString, line);
    QFETCH(QString, text);
    FrameDecoder decoder;
    decoder.decode_line(before);
    QCOMPARE(decoder.decode_line(line), text);
}

void TestLogView::decoding_pairs_reply_with_request_across_status_lines()
{
    const QString t = QStringLiteral("12:00:00.000 ");
    log({t + ">>> 01 03 60 07 00 01 2B CB", QStringLiteral("正在扫描站点 2..."), t + "<<< 01 03 02 00 05 78 47",
         t + "<<< 01 03 02 00 05 78 47"});
    view->set_decoding(true);
    QVERIFY(view->decode_action()->isChecked());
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
    view->decode_action()->trigger();
    QVERIFY(!view->log_model()->decoding());
    QVERIFY(view->viewport()->grab().toImage() != decoded);
    QCOMPARE(view->shown_lines(), view->lines());
}

// The driver's own trace of a write and a read on the simulated bus.
void TestLogView::trace_of_the_bus_decoded()
{
    BusWindow app(Nodes{{.id = 1}});
    RequestService *service = app.window->request_service;
    const QString port = app.bus.port_name();
    QVERIFY(app.run_on_worker([=] {
        service->connect_serial(port, 9600, QStringLiteral("N"), 8, 1.0);
        service->write_data(1, Xqt518Nw_Address::WORK_MODE, 3);
        service->read_data(1, Xqt518Nw_Address::WORK_MODE, 1);
    }));
    LogView *log_view = app.window->log_viewer;
    QTRY_VERIFY(log_view->line_count() >= 4);
    log_view->set_decoding(true);
    log_view->set_filter(QStringLiteral("work_mode"));
    QStringList decoded;
    for (const QString &line : log_view->shown_lines())
        decoded.append(line.mid(line.lastIndexOf(QStringLiteral("  ")) + 2));
    QCOMPARE(decoded, (QStringList{"01 W WORK_MODE = 3", "01 W WORK_MODE = 3", "01 R WORK_MODE",
                                   "01 R WORK_MODE = 3"}));
}

void TestLogView::filter_hides_and_shows()
{
    const QStringList all{"12:00:00.000 >>> 01 03 60 01 00 01 DA 0A", "串口已连接", "12:00:00.010 <<< 01 03 02 00 00 B8 44",
                          "status poll 01 03 60 01"};
    log(all);
    LogModel *model = view->log_model();
    view->set_filter(QStringLiteral("01 03 60 01"));
    QCOMPARE(view->shown_lines(), (QStringList{all[0], all[3]}));
    view->set_filter(QStringLiteral("STATUS POLL")); // case does not matter
    QCOMPARE(view->shown_lines(), QStringList{all[3]});
    // Lines arriving meanwhile: held all, shown when they match.
    log({QStringLiteral("another status poll"), QStringLiteral("unrelated")});
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(view->shown_lines(), (QStringList{all[3], "another status poll"}));
    QCOMPARE(view->line_count(), 6);
    view->set_filter(QStringLiteral("nothing like it"));
    QCOMPARE(model->rowCount(), 0);
    view->set_filter(QString());
    QCOMPARE(view->shown_lines(), (all + QStringList{"another status poll", "unrelated"}));
    QCOMPARE(view->indexAt(view->visualRect(model->index(5)).center()).row(), 5); // the newest in sight
}

void TestLogView::filter_box_applies_what_is_typed()
{
    log({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("alphabet")});
    QWidget holder;
    QLineEdit *box = view->make_filter_box(&holder);
    QTest::keyClicks(box, QStringLiteral("alph"));
    QTRY_COMPARE(view->log_model()->filter(), QStringLiteral("alph"));
    QCOMPARE(view->shown_lines(), (QStringList{"alpha", "alphabet"}));
    box->clear();
    QTRY_COMPARE(view->log_model()->rowCount(), 3);
}

void TestLogView::saved_file_equals_lines_shown_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("every line") << QString()
                                << QStringList{"12:00:00.000 >>> 01 03 20 28 00 01 0F C2", "扫描完成",
                                               "12:00:00.050 <<<", "first", "  indented"};
    QTest::newRow("filtered") << QStringLiteral(">>>") << QStringList{"12:00:00.000 >>> 01 03 20 28 00 01 0F C2"};
}

void TestLogView::saved_file_equals_lines_shown()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, saved);
    view->append_message(QStringLiteral("12:00:00.000 >>> 01 03 20 28 00 01 0F C2\n扫描完成"));
    view->append_message(QStringLiteral("12:00:00.050 <<< ")); // trimmed on arrival
    view->append_message(QStringLiteral("first\n  indented")); // inner white space is kept
    view->set_filter(filter);

    const QString path = dir.filePath(QStringLiteral("saved-%1.txt").arg(QTest::currentDataTag()));
    QString caption;
    FileDialog::set_answerer([&](FileDialog::Kind kind, const QString &title, const QString &) {
        caption = title;
        return kind == FileDialog::Kind::Save ? path : QString();
    });
    view->save_action()->trigger(); // the lines still waiting for their batch are saved too
    QCOMPARE(caption, QStringLiteral("保存日志"));
    QCOMPARE(file_lines(path), saved);
    QCOMPARE(file_lines(path), view->shown_lines());
}

void TestLogView::copy_all_and_the_menu()
{
    QStringList texts;
    for (QAction *action : view->menu_actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{"保存日志…", "全部复制", "暂停", "解码", "记录到文件…"}));
    log({QStringLiteral("one"), QStringLiteral("二"), QStringLiteral("three")});
    view->set_filter(QStringLiteral("e"));
    QApplication::clipboard()->clear();
    view->copy_all_action()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\nthree"));
}

void TestLogView::pause_keeps_lines_arriving_without_scrolling()
{
    QStringList first;
    for (int i = 0; i < 100; ++i)
        first << QStringLiteral("line %1").arg(i);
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
    QCOMPARE(bar->value(), held);
    QVERIFY(bar->maximum() > held);
    view->set_paused(false);
    QVERIFY(!view->pause_action()->isChecked());
    QCOMPARE(bar->value(), bar->maximum());
}

void TestLogView::recording_survives_a_clear_and_rotates()
{
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QSignalSpy changes(view.get(), &LogView::recording_changed);
    view->recorder()->set_rotation_size(100);
    FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &) { return path; });
    view->record_action()->trigger();
    QVERIFY(view->record_action()->isChecked());
    QCOMPARE(view->recording_status(), QStringLiteral("记录到 ") + QDir::toNativeSeparators(path));
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        lines << QStringLiteral("12:00:00.%1 >>> 01 03 20 28 00 01 0F C2").arg(i, 3, 10, QChar(u'0')); // 40 bytes
    log(lines.mid(0, 4));
    view->clear();
    log(lines.mid(4));
    view->record_action()->trigger(); // stops
    QVERIFY(!view->record_action()->isChecked());
    QVERIFY(view->recording_status().isEmpty());

    // Two 40-byte lines (and their line ends) per part of at most 100 bytes.
    const QStringList parts{path, LogRecorder::part_path(path, 2), LogRecorder::part_path(path, 3),
                            LogRecorder::part_path(path, 4)};
    QCOMPARE(parts[1], dir.filePath(QStringLiteral("record.2.txt")));
    QStringList recorded;
    for (const QString &part : parts) {
        QCOMPARE(QFileInfo(part).size(), 82);
        recorded += file_lines(part);
    }
    QCOMPARE(recorded, lines);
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
    env.insert(QString::fromLatin1(crash_child_variable), path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QStringList expected;
    for (int n = 0; n < crash_child_lines; ++n)
        expected << child_line(n);
    QCOMPARE(file_lines(path), expected);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(crash_child_variable))
        record_then_crash(qEnvironmentVariable(crash_child_variable));
    TestLogView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_log_view.moc"

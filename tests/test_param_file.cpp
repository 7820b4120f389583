// Parameter files (.xqtparams): the JSON layout, a round trip of every field,
// what other programs carry kept under "extra", absent keys left alone, and
// files that are refused whole (a misspelt or unknown key, a key given
// twice however it is escaped, null, a flag other than 0 or 1, a file over
// 1 MiB refused by its size), and a check that can be given up.
#include "core/errors.h"
#include "model/param_file.h"
#include "core/version.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file whose every field holds a distinct value; the signed ones negative.
ParamFile full_file()
{
    ParamFile file;
    file.source_node = 3;
    file.name = QStringLiteral("XQT518NW-3");
    file.hardware_version = QStringLiteral("V1.2");
    file.software_version = QStringLiteral("V2.0");
    file.device_type = 1;
    // v moves on for each field, flag or not, so the plain numbers never repeat. A flag takes the
    // parity of v, since it can only be 0 or 1: at v = 4 it gets 0, at v = 5 it gets 1. A field
    // whose minimum is below zero gets the negated count, so v = 6 gives -6.
    std::int64_t v = 1;
    for (const ParamField &f : ParamFile::fields())
        file.set_value(QLatin1String(f.group), QLatin1String(f.name), f.max == 1 ? v++ % 2 : f.min < 0 ? -v++ : v++);
    return file;
}

// Text that doesn't parse gives an empty object here, not an error, so a broken writer shows up as
// failed comparisons in the caller.
QJsonObject object_of(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The tests share only the temporary folder, which goes away with this
// object, and each uses its own file name in it.
class TestParamFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // The output is read back with Qt's own JSON classes rather than from_json(), so a mistake
    // made alike in the writer and the reader can't hide here.
    void writes_the_documented_layout()
    {
        ParamFile file = full_file();
        // A fixed offset of 3600 seconds makes the text end in +01:00 whatever time zone the
        // machine is set to.
        file.date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3600));
        const QJsonObject doc = object_of(file.to_json());
        QCOMPARE(doc.value("format").toString(), QStringLiteral("xqtparams"));
        QCOMPARE(doc.value("format_version").toInt(), 1);
        QCOMPARE(doc.value("program_version").toString(), QString::fromLatin1(Version::version));
        QCOMPARE(doc.value("date").toString(), QStringLiteral("2024-03-05T14:07:09+01:00"));
        const QJsonObject source = doc.value("source").toObject();
        QCOMPARE(source.value("node").toInt(), 3);
        QCOMPARE(source.value("name").toString(), QStringLiteral("XQT518NW-3"));
        QCOMPARE(source.value("hardware_version").toString(), QStringLiteral("V1.2"));
        QCOMPARE(source.value("software_version").toString(), QStringLiteral("V2.0"));
        QCOMPARE(source.value("device_type").toInt(), 1);
        // Signed registers keep their sign, by field name within each record.
        QCOMPARE(doc.value("motor").toObject().value("motor_position").toInteger(), *file.motor.motor_position);
        // Without this the comparison above would prove nothing about signs if full_file() ever
        // came to give the field a positive value.
        QVERIFY(*file.motor.motor_position < 0);
        QCOMPARE(doc.value("normal_mode").toObject().value("max_speed").toInteger(), *file.normal.max_speed);
        QCOMPARE(doc.value("pp_pv_mode").toObject().value("start_speed").toInteger(), *file.pp_pv.start_speed);
        // full_file() sets every field in the table, so these sizes catch a key that is dropped or
        // added: 24 + 3 + 5 = 32. A new register means changing the count of its group.
        QCOMPARE(doc.value("motor").toObject().size(), 24);
        QCOMPARE(doc.value("normal_mode").toObject().size(), 3);
        QCOMPARE(doc.value("pp_pv_mode").toObject().size(), 5);
    }

    void round_trip_through_a_file()
    {
        ParamFile file = full_file();
        // The widest values of the registers survive too.
        file.motor.motor_position = -2147483648LL;
        // This is 2^32 - 1, which a signed 32-bit integer can't hold, and the position above is
        // -2^31, the lowest one it can. Together they fail if either direction narrows the number
        // on its way.
        file.pp_pv.accel = 4294967295LL;
        const QString path = dir.filePath("round.xqtparams");
        file.save(path);
        const ParamFile back = ParamFile::load(path);
        QCOMPARE(back.source_node, file.source_node);
        QCOMPARE(back.name, file.name);
        QCOMPARE(back.hardware_version, file.hardware_version);
        QCOMPARE(back.software_version, file.software_version);
        QCOMPARE(back.device_type, file.device_type);
        QCOMPARE(back.program_version, QString::fromLatin1(Version::version));
        // full_file() leaves the date unset, so there is no exact value to expect, only that a
        // usable one comes back.
        QVERIFY(back.date.isValid());
        // Walking the field table covers a newly added field without touching this test.
        for (const ParamField &f : ParamFile::fields())
            QCOMPARE(back.value(QLatin1String(f.group), QLatin1String(f.name)),
                     file.value(QLatin1String(f.group), QLatin1String(f.name)));
        // The ranges include their ends: the two extreme values set above raise no complaint.
        QVERIFY(back.range_problems().isEmpty());
    }

    void what_other_programs_carry_goes_under_extra()
    {
        QJsonObject doc = object_of(full_file().to_json());
        doc["extra"] = QJsonObject{{"site_note", "axis 4, line B"}, {"serial_number", "SN-0042"}};
        // toObject() returns a copy, so removing kp changes nothing in doc until the group is put
        // back.
        QJsonObject motor = doc["motor"].toObject();
        motor.remove("kp");
        doc["motor"] = motor;

        ParamFile file = ParamFile::from_json(QJsonDocument(doc).toJson(), "other.xqtparams");
        QCOMPARE(file.motor.kp, std::nullopt);
        // A change made after loading shows that the foreign keys survive an edit and a new save,
        // not just an untouched copy.
        file.motor.kd = 99;
        const QJsonObject again = object_of(file.to_json());
        QCOMPARE(again.value("extra").toObject().value("site_note").toString(), QStringLiteral("axis 4, line B"));
        QCOMPARE(again.value("extra").toObject().value("serial_number").toString(), QStringLiteral("SN-0042"));
        QCOMPARE(again.value("motor").toObject().value("kd").toInt(), 99);
        // An unset field must be left out and not written as null, because the reader refuses null
        // and the program could not load its own file.
        QVERIFY(!again.value("motor").toObject().contains("kp"));
    }

    void a_missing_key_leaves_the_value_as_it_is()
    {
        const QByteArray json = R"({"format": "xqtparams", "format_version": 1,
                                    "motor": {"subdivision": 16, "motor_position": -5}})";
        const ParamFile file = ParamFile::from_json(json);
        QCOMPARE(file.device_type, std::nullopt);
        QCOMPARE(file.normal.accel_coef, std::nullopt);
        // This stands for what the controller holds. The file wins where it has a value
        // (subdivision 4 becomes 16, position 100 becomes -5), max_current stays at 1200 as the
        // file doesn't name it, and kp, set on neither side, stays empty.
        MotorParam current;
        current.subdivision = 4;
        current.max_current = 1200;
        current.motor_position = 100;
        const MotorParam merged = file.merged_over(current);
        QCOMPARE(merged.subdivision, 16);
        QCOMPARE(merged.motor_position, -5);
        QCOMPARE(merged.max_current, 1200);
        QCOMPARE(merged.kp, std::nullopt);
        // Only the file's fields are compared with the controller.
        MotorParam actual = merged;
        actual.subdivision = 8;
        const auto differences = file.motor_differences(actual, 1);
        // A failed QCOMPARE leaves the function, so the indexing below is never reached with an
        // empty list.
        QCOMPARE(differences.size(), 1u);
        QCOMPARE(differences[0].field, QStringLiteral("subdivision"));
        QCOMPARE(differences[0].expected, 16);
        QCOMPARE(differences[0].actual, 8);
    }

    void values_outside_their_registers_are_listed()
    {
        // Assigning the members directly runs no check, so out-of-range values can sit in the
        // object until range_problems() is asked.
        ParamFile file;
        file.motor.motor_enable = 2; // a flag is 0 or 1, never sent as 1
        file.motor.blockage_threshold = -1;
        // Too large for a signed 32-bit register, yet held exactly, so the report can show the
        // number as given.
        file.motor.motor_position = 3000000000LL;
        file.pp_pv.accel = -4;
        // This is the top of the range and still allowed, which is why it is absent from the
        // expected list.
        file.normal.decel_coef = 65535;
        // The order of the list is part of the check, and it isn't the order of assignment:
        // motor_position comes before blockage_threshold.
        QCOMPARE(file.range_problems(),
                 QStringList({"motor.motor_enable: 2 (0..1)", "motor.motor_position: 3000000000 (-2147483648..2147483647)",
                              "motor.blockage_threshold: -1 (0..65535)", "pp_pv_mode.accel: -4 (0..4294967295)"}));
    }

    void closed_loop_fields_are_named_for_an_open_loop_node()
    {
        // Every field has a value here, so the three answers differ through the argument alone.
        const ParamFile file = full_file();
        QCOMPARE(file.fields_missing_on(1), QStringList());
        QCOMPARE(file.fields_missing_on(3), QStringList{"power_save_pos"});
        QCOMPARE(file.fields_missing_on(0),
                 QStringList({"blockage_len", "cpr", "power_save_pos", "torque_loop", "pre_filter", "post_filter",
                              "kp", "ki", "kd", "enable_open_loop"}));
    }

    void refused_files_data()
    {
        // Each row is a whole file and a piece of text its error message must contain, so a file
        // refused for the wrong reason fails too.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not json") << QByteArray("{\"format\": \"xqtparams\", ") << QStringLiteral("JSON");
        QTest::newRow("an array") << QByteArray("[1, 2]") << QStringLiteral("JSON");
        QTest::newRow("another format") << QByteArray(R"({"format": "cmds", "format_version": 1})")
                                        << QStringLiteral("format");
        QTest::newRow("no version") << QByteArray(R"({"format": "xqtparams"})") << QStringLiteral("format_version");
        QTest::newRow("future version") << QByteArray(R"({"format": "xqtparams", "format_version": 2})")
                                        << QStringLiteral("2");
        QTest::newRow("text value")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"kp": "12"}})")
            << QStringLiteral("motor.kp");
        QTest::newRow("fraction")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "pp_pv_mode": {"accel": 1.5}})")
            << QStringLiteral("pp_pv_mode.accel");
        QTest::newRow("bad type")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "source": {"device_type": 16}})")
            << QStringLiteral("device_type");
        QTest::newRow("group not an object")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": 5})") << QStringLiteral("motor");
        // A misspelt or unknown name would leave the old value on the
        // controller while the run says "written, verified".
        QTest::newRow("misspelt key")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"subdivison": 16}})")
            << QStringLiteral("motor.subdivison");
        QTest::newRow("misspelt group")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "Motor": {"subdivision": 16}})")
            << QStringLiteral("Motor");
        // The name is a valid one inside "motor", but it counts only in its own group.
        QTest::newRow("key at the top level")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "subdivision": 16})")
            << QStringLiteral("subdivision");
        QTest::newRow("unknown source key")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "source": {"serial": "x"}})")
            << QStringLiteral("source.serial");
        QTest::newRow("key given twice")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"kp": 1, "ki": 2, "kp": 3}})")
            << QStringLiteral("motor.kp");
        // The JSON reader would keep the second, escaped spelling's value.
        QTest::newRow("key given twice, once escaped")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"max_current": 1500, "max_curr\u0065nt": 3000}})")
            << QStringLiteral("motor.max_current");
        QTest::newRow("group given twice, once escaped")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"kp": 1}, "mot\u006fr": {"kp": 2}})")
            << QStringLiteral("\"motor\"");
        QTest::newRow("key given twice in extra, a surrogate pair escaped")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "extra": {"\ud83d\ude00": 1, "😀": 2}})")
            << QStringLiteral("extra.\U0001F600");
        QTest::newRow("key given twice, a quote escaped two ways")
            << QByteArray("{\"format\": \"xqtparams\", \"format_version\": 1, \"extra\": {\"a\\\"b\": 1, \"a\\u0022b\": 2}}")
            << QStringLiteral("extra.a\"b");
        // A value the file names must be written or the file refused.
        QTest::newRow("null value")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"kp": null, "ki": 2}})")
            << QStringLiteral("motor.kp");
        QTest::newRow("extra not an object")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "extra": 5})") << QStringLiteral("extra");
    }
    void refused_files()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = dir.filePath(QStringLiteral("bad.xqtparams"));
        // All rows write to the same path, so Truncate is needed to keep the tail of a longer
        // earlier row out of this one.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing flushes the buffer; load() opens the path itself and could otherwise see an
        // incomplete file.
        f.close();
        std::optional<ParamFile> loaded;
        try {
            loaded = ParamFile::load(path);
            QFAIL("the file was accepted");
        } catch (const FileFormatError &e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(message.contains(QStringLiteral("bad.xqtparams")) && message.contains(reason), e.what());
        }
        // The assignment happens only if load() returns, so an empty optional confirms that no
        // partly read object came out.
        QVERIFY(!loaded);
    }

    // Refused by the size alone: the bytes are never parsed (they are not
    // JSON, which would be the reason otherwise).
    void a_file_over_1_mib_is_refused_by_its_size_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        const QString big = dir.filePath(QStringLiteral("big.xqtparams"));
        QFile f(big);
        // The limit is 1048576 bytes, so one more gives the 1048577 expected in the message.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray(ParamFile::max_file_size + 1, '['));
        QTest::newRow("one byte over") << big << QStringLiteral("1048577");
        // Reading /dev/zero never reaches an end and its size can't be known beforehand, so the
        // reader has to stop by itself once past the limit. The message can then name only the
        // limit.
        QTest::newRow("a device without a size") << QStringLiteral("/dev/zero") << QStringLiteral("1048576");
    }
    void a_file_over_1_mib_is_refused_by_its_size()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        try {
            ParamFile::load(path);
            QFAIL("the file was accepted");
        } catch (const FileFormatError &e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(message.contains(reason) && message.contains(QStringLiteral("1 MiB")) && !message.contains(QStringLiteral("JSON")),
                     e.what());
        }
    }

    // The check of a long file asks, as it goes, whether to go on: a file
    // of many keys is given up part-way when the answer changes.
    void a_check_can_be_given_up()
    {
        QByteArray json = R"({"format": "xqtparams", "format_version": 1, "extra": {)";
        for (int i = 0; i < 60000; ++i)
            json += (i ? ", " : "") + QByteArray("\"k") + QByteArray::number(i) + "\": 0";
        json += "}}";
        // The text comes to roughly 769,000 bytes, below the limit of 1,048,576, so its size can't
        // be what ends the check.
        QVERIFY(json.size() < ParamFile::max_file_size);
        int asked = 0;
        // A true answer means give up. It comes on the third call, and the count of exactly 3
        // below shows that nothing is asked after that.
        QVERIFY_THROWS_EXCEPTION(CancelledError, ParamFile::from_json(json, "many.xqtparams", [&] { return ++asked == 3; }));
        QCOMPARE(asked, 3);
        // Left to go on, the same file is read whole and its extra kept.
        asked = 0;
        // The counter never drops below zero, so this answer is always to go on, while the calls
        // are still counted.
        const ParamFile file = ParamFile::from_json(json, "many.xqtparams", [&] { return ++asked < 0; });
        QVERIFY(asked > 3);
        QCOMPARE(QJsonDocument::fromJson(file.to_json()).object().value("extra").toObject().size(), 60000);
    }

    void an_unreadable_path_is_an_error()
    {
        QVERIFY_THROWS_EXCEPTION(AppError, ParamFile::load(dir.filePath("none.xqtparams")));
        // save() doesn't create missing folders; it reports the failure.
        QVERIFY_THROWS_EXCEPTION(AppError, full_file().save(dir.filePath("no/such/folder/x.xqtparams")));
    }
};

// The tests need no window system, so this main sets up only a core application. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestParamFile)
#include "test_param_file.moc"

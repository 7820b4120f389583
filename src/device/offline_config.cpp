/*
 * Reads the offline command catalogue from INI text into an OfflineConfig and looks options up in
 * the result. The load functions and parse_offline_config() all end in parse_catalogue(), which
 * decodes the bytes, has IniFile split them into sections and then follows the references:
 * [subcommand] lists the commands, and the third field of each names the section that holds its
 * options. Errors of syntax are found while IniFile is being built, errors of content afterwards,
 * and both leave as a CatalogueError that names the file, so a caller gets a whole catalogue or
 * none.
 */
#include "device/offline_config.h"

#include "core/errors.h"
#include "core/resource_path.h"
#include "core/ui_language.h"
#include "core/version.h"

#include <QFile>
#include <QStringDecoder>

#include <map>
#include <utility>

namespace {

// One section of the catalogue: its entries in file order, keys lower-cased.
struct IniSection {
    QString name;
    // entries and lines run in parallel: index i in one belongs to index i in the other, so
    // parse() appends to both together.
    std::vector<std::pair<QString, QString>> entries;
    std::vector<int> lines; // the file line of each entry, for messages

    const QString *find(const QString &key) const
    {
        const QString wanted = key.toLower();
        for (const auto &[k, v] : entries)
            if (k == wanted)
                return &v;
        return nullptr;
    }
};

// The catalogue's INI dialect: "[section]" headers (names compared with case),
// "key = value" or "key : value" entries (keys compared without case), whole-line
// comments starting with '#' or ';', blanks around keys and values dropped,
// repeated keys and sections refused, "%%" standing for one percent sign.
class IniFile {
public:
    IniFile(const QString &path, const QString &text) : path_(path) { parse(text); }

    const IniSection *section(const QString &name) const
    {
        for (const auto &s : sections_)
            if (s.name == name)
                return &s;
        return nullptr;
    }

    // Never returns, so a caller may dereference a pointer straight after the check that calls
    // this on null.
    [[noreturn]] void fail(const QString &reason) const
    {
        // Both texts go in with one arg() call, so a "%1" or "%2" inside the path is not taken for
        // a placeholder.
        throw CatalogueError(QStringLiteral("offline command catalogue %1: %2").arg(path_, reason).toStdString());
    }
    [[noreturn]] void fail_at(int line, const QString &reason) const
    {
        fail(QStringLiteral("line %1: %2").arg(line).arg(reason));
    }

private:
    void parse(const QString &text)
    {
        // The carriage return of a CRLF file stays on the line here and goes with trimmed() below.
        const QStringList lines = text.split(u'\n');
        IniSection *current = nullptr;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int line_no = int(i) + 1;
            const QString line = lines[i].trimmed();
            if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
                continue;
            if (line.startsWith(u'[')) {
                if (!line.endsWith(u']'))
                    fail_at(line_no, QStringLiteral("section header without closing \"]\": %1").arg(line));
                const QString name = line.mid(1, line.size() - 2).trimmed();
                if (name.isEmpty())
                    fail_at(line_no, QStringLiteral("section header without a name"));
                if (section(name))
                    fail_at(line_no, QStringLiteral("section [%1] appears twice").arg(name));
                sections_.push_back(IniSection{name, {}, {}});
                // push_back may move the sections, so the pointer is taken anew after it; the old
                // one is not used again.
                current = &sections_.back();
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            const qsizetype colon = line.indexOf(u':');
            // The first of the two separators cuts: "a:b=c" has the colon at 1 and "=" at 3, which
            // gives key "a" and value "b=c". With neither present, cut is -1.
            qsizetype cut = eq < 0 ? colon : (colon < 0 ? eq : std::min(eq, colon));
            if (cut < 0)
                fail_at(line_no, QStringLiteral("neither a section header nor a \"key = value\" entry: %1").arg(line));
            if (!current)
                fail_at(line_no, QStringLiteral("entry before the first section header"));
            const QString key = line.left(cut).trimmed().toLower();
            if (key.isEmpty())
                fail_at(line_no, QStringLiteral("entry without a key"));
            if (current->find(key))
                fail_at(line_no, QStringLiteral("key \"%1\" appears twice in section [%2]").arg(key, current->name));
            current->entries.emplace_back(key, unescape(line.mid(cut + 1).trimmed(), line_no));
            current->lines.push_back(line_no);
        }
    }

    // Pairs are taken from the left: "50%%" gives "50%", while "%%%" yields one percent sign and
    // then fails on the third, which has no partner.
    QString unescape(const QString &value, int line_no) const
    {
        QString out;
        out.reserve(value.size());
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] != u'%') {
                out += value[i];
                continue;
            }
            if (i + 1 < value.size() && value[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            fail_at(line_no, QStringLiteral("a single \"%\" in a value (write \"%%\" for a percent sign)"));
        }
        return out;
    }

    QString path_;
    std::vector<IniSection> sections_; // stable: only appended while parsing, pointers taken after
};

// A decimal integer with an optional sign; blanks around it are allowed.
std::optional<int> parse_int(const QString &field)
{
    const QString t = field.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    if (i == t.size())
        return std::nullopt;
    // Only ASCII digits may follow the sign, so "12a" and "1 2" give none.
    for (qsizetype j = i; j < t.size(); ++j)
        if (t[j] < u'0' || t[j] > u'9')
            return std::nullopt;
    // toInt() still catches overflow: 2147483648 passes the digit check but does not fit an int,
    // and gives none.
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

OfflineConfig load_offline_config()
{
    // The catalogue of the interface language, else the built-in language's.
    const auto relative = [](const QString &code) {
        return QStringLiteral("config/XQT518NW_offline_") + code + QStringLiteral(".ini");
    };
    // Only an empty lookup leads to the built-in language's file. A catalogue that is found but
    // faulty throws and is not replaced by the other.
    const QString own = ResourcePath::find(relative(UiLanguage::code()));
    return load_offline_config(own.isEmpty() ? ResourcePath::find_or_first(relative(QLatin1String(Version::lang_code)))
                                             : own);
}

namespace {

// The catalogue in bytes; path names it in messages, and unreadable is added
// to the message of a missing first section.
OfflineConfig parse_catalogue(const QByteArray &bytes, const QString &path, const QString &unreadable)
{
    // Stateless makes a character cut off at the end of the bytes an error instead of something
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so hasError() has to be asked
    // after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw CatalogueError(
            QStringLiteral("offline command catalogue %1: the file is not valid UTF-8").arg(path).toStdString());
    const IniFile ini(path, text);

    OfflineConfig config;
    const IniSection *cfg = ini.section(QStringLiteral("offlinecfg"));
    if (!cfg)
        ini.fail(QStringLiteral("section [offlinecfg] is missing") + unreadable);
    const QString *max_count = cfg->find(QStringLiteral("MaxCmdCount"));
    if (!max_count)
        ini.fail(QStringLiteral("section [offlinecfg] has no \"MaxCmdCount\""));
    const auto max_count_value = parse_int(*max_count);
    if (!max_count_value)
        ini.fail(QStringLiteral("\"MaxCmdCount\" is not an integer: \"%1\"").arg(*max_count));
    config.max_cmd_count = *max_count_value;

    const IniSection *commands = ini.section(QStringLiteral("subcommand"));
    if (!commands)
        ini.fail(QStringLiteral("section [subcommand] is missing"));
    // Only the entry's value is used; the key merely has to be unique in its section. Commands
    // keep the catalogue's order.
    for (std::size_t c = 0; c < commands->entries.size(); ++c) {
        const int line = commands->lines[c];
        // Fields are not trimmed, so a blank after a comma belongs to the text: "M,Move, opts"
        // would look for a section " opts", and no stored name starts with a blank. Fields after
        // the third are ignored.
        const QStringList fields = commands->entries[c].second.split(u',');
        if (fields.size() < 3)
            ini.fail_at(line, QStringLiteral("a command needs three fields (letter, name, option section), found %1")
                                  .arg(fields.size()));
        SubCommand command;
        command.command = fields[0];
        command.command_name = fields[1];
        const IniSection *options = ini.section(fields[2]);
        if (!options)
            ini.fail_at(line, QStringLiteral("option section [%1] of command \"%2\" is missing").arg(fields[2], fields[1]));
        for (std::size_t o = 0; o < options->entries.size(); ++o) {
            const int oline = options->lines[o];
            const QStringList f = options->entries[o].second.split(u',');
            if (f.size() < 6)
                ini.fail_at(oline, QStringLiteral("an option needs six fields (number, name, default, minimum, maximum, "
                                                  "description), found %1")
                                       .arg(f.size()));
            auto number = [&](int index, const char *what) {
                const auto v = parse_int(f[index]);
                if (!v)
                    ini.fail_at(oline, QStringLiteral("the %1 is not an integer: \"%2\"").arg(QLatin1String(what), f[index]));
                return *v;
            };
            OfflineOption option;
            option.value = number(0, "option number");
            option.name = f[1];
            option.default_value = number(2, "default value");
            option.min = number(3, "minimum");
            // The word must match exactly, case included; any other text has to be an integer.
            option.max = f[4] == QLatin1String("MaxCmdCount") ? -1 : number(4, "maximum");
            option.description = f[5];
            command.offline_options.push_back(std::move(option));
        }
        config.subcommands.push_back(std::move(command));
    }
    return config;
}

} // namespace

OfflineConfig load_offline_config(const QString &path)
{
    // A file that is missing or cannot be read counts as empty, and then lacks
    // its first section; the message says which of the two it was.
    QByteArray bytes;
    QString unreadable;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        else
            unreadable = QStringLiteral(" (the file cannot be read: %1)").arg(file.errorString());
    }
    return parse_catalogue(bytes, path, unreadable);
}

OfflineConfig parse_offline_config(const QByteArray &bytes, const QString &name)
{
    return parse_catalogue(bytes, name, {});
}

// Scans in catalogue order; numbers are not checked for uniqueness on loading. The pointer leads
// into the command and holds only while its option list is unchanged.
const OfflineOption *get_option_by_subindex(const SubCommand &command, int option_number)
{
    for (const auto &option : command.offline_options)
        if (option.value == option_number)
            return &option;
    return nullptr;
}

const OfflineOption *get_offline_option_by_name(const SubCommand &command, const QString &name)
{
    // A single option matches any name, even an empty one. With no options the loop finds nothing
    // and the result is null.
    if (command.offline_options.size() == 1)
        return &command.offline_options.front();
    for (const auto &option : command.offline_options)
        if (option.name == name)
            return &option;
    return nullptr;
}

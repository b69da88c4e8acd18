#include "settings/IniText.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>

namespace settings::ini {

namespace {

// Qt's white space between lines; a \v or \f starts a key's name.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

struct Line {
    int start = 0;
    int end = 0;
    int equals = -1;
};

// Qt's line grammar: leading white space is skipped; a line ends at a line
// break or a ';' outside quotes; a backslash protects the next character
// (a line break together with its partner); a line starting with ';' is a
// comment up to the line break.
bool nextLine(const QByteArray &t, int &pos, Line &line)
{
    const int n = t.size();
    int start = pos;
    while (start < n && isSpace(t[start]))
        ++start;
    bool quoted = false;
    int equals = -1;
    int i = start;
    while (i < n) {
        const char c = t[i++];
        if (c == '=') {
            if (!quoted && equals == -1)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                const char escaped = t[i++];
                if (i < n) {
                    const char next = t[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < n && t[i] != '\n' && t[i] != '\r')
                    ++i;
                while (i < n && isSpace(t[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line = {start, i, equals};
    return i > start;
}

// Qt names the top-level section "General", in any letter case; the name
// ends at ']' or, lacking one, with the line.
bool isGeneralHeader(const QByteArray &t, const Line &line)
{
    int close = line.start + 1;
    while (close < line.end && t[close] != ']')
        ++close;
    const QByteArray name = t.mid(line.start + 1, close - line.start - 1).trimmed();
    // Every byte counts, as with Qt: "General" and a NUL is another section.
    return name.compare("general", Qt::CaseInsensitive) == 0;
}

// A header whose quote or final backslash runs on into the next lines ends
// somewhere below: keys put after it would be part of it.
bool onOneLine(const QByteArray &t, const Line &line)
{
    for (int i = line.start; i < line.end; ++i)
        if (t[i] == '\n' || t[i] == '\r')
            return false;
    return true;
}

bool onlyBlanks(const QByteArray &t, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (!isBlank(t[i]))
            return false;
    return true;
}

// Keys escape '/' as '\' and other characters as %XX or %UXXXX.
QString unescapeKey(const QByteArray &t, int from, int to)
{
    QString key;
    int i = from;
    while (i < to) {
        const char c = t[i];
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            key += QLatin1Char(c);
            ++i;
            continue;
        }
        int first = i + 1;
        int digits = 2;
        if (t[first] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const int code = first + digits <= to ? t.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

QChar escapedChar(char c, bool &simple)
{
    static const char kCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                     {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                     {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    for (const auto &code : kCodes) {
        if (c == code[0]) {
            simple = true;
            return QLatin1Char(code[1]);
        }
    }
    simple = false;
    return {};
}

// A value's text after Qt's unescaping: C escapes, quotes, trailing blanks
// dropped outside quotes, and an unquoted ',' making it a list of items.
class ValueReader {
public:
    ValueReader(const QByteArray &t, int from, int to, bool utf8) : t(t), i(from), to(to), utf8(utf8) {}

    QString text;
    bool list = false;
    QStringList items; // a list's, the last one included

    void run()
    {
        read();
        if (list)
            items.append(text);
    }

private:
    void read()
    {
        skipBlanks();
        while (i < to) {
            const char c = t[i];
            if (c == '\\') {
                if (!escape())
                    return; // the value ended inside the escape: kept as it is
                keep = text.size();
            } else if (c == '"') {
                ++i;
                quoted = true;
                inQuotes = !inQuotes;
                if (!inQuotes) {
                    skipBlanks();
                    keep = text.size();
                }
            } else if (c == ',' && !inQuotes) {
                if (!quoted)
                    chopBlanks();
                list = true;
                items.append(text);
                text.clear();
                quoted = false;
                ++i;
                skipBlanks();
                keep = 0;
            } else {
                plainRun();
            }
        }
        if (!quoted)
            chopBlanks();
    }

    void skipBlanks()
    {
        while (i < to && isBlank(t[i]))
            ++i;
    }

    void chopBlanks()
    {
        int n = text.size();
        while (n > keep && (text[n - 1] == QLatin1Char(' ') || text[n - 1] == QLatin1Char('\t')))
            --n;
        text.truncate(n);
    }

    void plainRun()
    {
        int j = i + 1;
        while (j < to && t[j] != '\\' && t[j] != '"' && t[j] != ',')
            ++j;
        if (utf8)
            text += QTextCodec::codecForName("UTF-8")->toUnicode(t.constData() + i, j - i);
        else
            text += QString::fromLatin1(t.constData() + i, j - i);
        i = j;
    }

    // False when the value ends within the escape.
    bool escape()
    {
        if (++i >= to)
            return false;
        const char c = t[i++];
        bool simple = false;
        const QChar mapped = escapedChar(c, simple);
        if (simple) {
            text += mapped;
        } else if (c == 'x') {
            if (i >= to)
                return false;
            if (hexDigit(t[i]) >= 0)
                return number(16);
        } else if (isOctal(c)) {
            --i;
            return number(8);
        } else if (c == '\n' || c == '\r') {
            if (i < to && (t[i] == '\n' || t[i] == '\r') && t[i] != c)
                ++i;
        }
        return true; // any other escaped character is dropped
    }

    // Digits of any length; the character keeps the low 16 bits.
    bool number(int base)
    {
        quint32 code = 0;
        for (;;) {
            if (i >= to) {
                text += QChar(ushort(code & 0xffff));
                return false;
            }
            const int digit = hexDigit(t[i]);
            if (digit < 0 || digit >= base) {
                text += QChar(ushort(code & 0xffff));
                return true;
            }
            code = code * quint32(base) + quint32(digit);
            ++i;
        }
    }

    const QByteArray &t;
    int i;
    const int to;
    const bool utf8;
    bool inQuotes = false;
    bool quoted = false;
    int keep = 0; // blanks before this index are part of the value
};

// Qt splits "(a b c)" at spaces and at each ')'.
int argumentCount(const QString &s, int open)
{
    int count = 0;
    for (int k = open + 1; k < s.size(); ++k)
        count += (s[k] == QLatin1Char(' ') || s[k] == QLatin1Char(')')) ? 1 : 0;
    return count;
}

// The variant QSettings makes of a value's text, but an encoded value is
// only marked: its decoder trusts counts in the data and is never called.
Value toValue(const QString &s)
{
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray(")))
                return {QVariant(s.mid(11, s.size() - 12).toLatin1())};
            if (s.startsWith(QLatin1String("@String(")))
                return {QVariant(s.mid(8, s.size() - 9))};
            if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime(")))
                return {QVariant(), true};
            if (s.startsWith(QLatin1String("@Rect(")) && argumentCount(s, 5) == 4)
                return {QVariant(QRect())};
            if (s.startsWith(QLatin1String("@Size(")) && argumentCount(s, 5) == 2)
                return {QVariant(QSize())};
            if (s.startsWith(QLatin1String("@Point(")) && argumentCount(s, 6) == 2)
                return {QVariant(QPoint())};
            if (s == QLatin1String("@Invalid()"))
                return {QVariant()};
        }
        if (s.startsWith(QLatin1String("@@")))
            return {QVariant(s.mid(1))};
    }
    return {QVariant(s)};
}

// The list QSettings makes of a list's items: "@@" stands for a plain '@',
// and an item with any other '@' turns every item into a value of its own.
// A list is never encoded as a whole, as Qt's is not: its items are.
Value toListValue(const QStringList &items)
{
    const bool plain = std::none_of(items.cbegin(), items.cend(), [](const QString &item) {
        return item.startsWith(QLatin1Char('@')) && !item.startsWith(QLatin1String("@@"));
    });
    if (plain) {
        QStringList names = items;
        for (QString &name : names)
            if (name.startsWith(QLatin1String("@@")))
                name.remove(0, 1);
        return {QVariant(names)};
    }
    // An encoded item stays undecoded: an invalid value in its place.
    QVariantList values;
    for (const QString &item : items)
        values.append(toValue(item).variant);
    return {QVariant(values)};
}

// A string item as QSettings words it before escaping: one with a NUL
// wrapped, one starting with '@' given a second.
QString itemText(const QString &item)
{
    if (item.contains(QChar::Null))
        return QLatin1String("@String(") + item + QLatin1Char(')');
    if (item.startsWith(QLatin1Char('@')))
        return QLatin1Char('@') + item;
    return item;
}

// QSettings' escaping without a codec: C escapes, everything outside
// printable ASCII as \x and its hex digits (and a hex digit after one
// escaped too, so it is not read as part of it), and quotes around a
// value holding ';', ',' or '=' or starting or ending with a blank.
void appendEscaped(const QString &value, QByteArray &out)
{
    static const char kEscapes[][2] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                                       {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}, {'"', '"'},
                                       {'\\', '\\'}};
    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar c : value) {
        const ushort ch = c.unicode();
        needsQuotes = needsQuotes || ch == ';' || ch == ',' || ch == '=';
        if (escapeNextIfDigit && ch < 0x80 && hexDigit(char(ch)) >= 0) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [ch](const char *pair) { return ushort(pair[0]) == ch; });
        if (ch == 0) {
            out += "\\0";
            escapeNextIfDigit = true;
        } else if (escape != std::end(kEscapes)) {
            out += '\\';
            out += (*escape)[1];
        } else if (ch <= 0x1f || ch >= 0x7f) {
            out += "\\x" + QByteArray::number(ch, 16);
            escapeNextIfDigit = true;
        } else {
            out += char(ch);
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

Layout parse(const QByteArray &text)
{
    Layout layout;
    int pos = 0;
    if (text.startsWith("\xef\xbb\xbf")) {
        layout.byteOrderMark = true;
        pos = 3;
    }
    layout.bodyStart = pos;
    bool general = true; // lines before any header belong to [General]
    bool header = false;
    Line line;
    while (nextLine(text, pos, line)) {
        if (text[line.start] == '[') {
            header = true;
            general = isGeneralHeader(text, line);
            if (general && layout.generalHeaderEnd < 0 && onOneLine(text, line))
                layout.generalHeaderEnd = line.end;
            continue;
        }
        if (!general || line.equals < 0)
            continue;
        int keyEnd = line.equals;
        while (keyEnd > line.start && isBlank(text[keyEnd - 1]))
            --keyEnd;
        layout.firstKeyGlued = layout.firstKeyGlued
                               || (layout.assignments.isEmpty() && layout.byteOrderMark
                                   && onlyBlanks(text, layout.bodyStart, line.start));
        layout.assignments.append(
            {unescapeKey(text, line.start, keyEnd), line.start, line.end, line.equals + 1});
        layout.assignmentsFirst = layout.assignmentsFirst || !header;
    }
    return layout;
}

std::optional<Value> value(const QByteArray &text, const Layout &layout, const QString &key, bool utf8)
{
    for (auto it = layout.assignments.crbegin(); it != layout.assignments.crend(); ++it) {
        if (it->key != key)
            continue;
        ValueReader reader(text, it->valueStart, it->end, utf8);
        reader.run();
        return reader.list ? toListValue(reader.items) : toValue(reader.text);
    }
    return std::nullopt;
}

QByteArray escaped(const QString &value)
{
    QByteArray text;
    appendEscaped(itemText(value), text);
    return text;
}

QByteArray listText(const QStringList &items)
{
    // An empty list is the invalid value, whose toStringList() is empty.
    if (items.isEmpty())
        return "@Invalid()";
    QByteArray text;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ", ";
        appendEscaped(itemText(items[i]), text);
    }
    return text;
}

namespace {

struct Edit {
    int start;
    int end;
    QByteArray replacement;
};

QByteArray assignment(const Setting &setting)
{
    return setting.first.toLatin1() + '=' + setting.second;
}

// The line break that ends the line through `from`, and where it ends.
QByteArray lineBreakAfter(const QByteArray &text, int from, int &end)
{
    end = from;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    const QByteArray eol = end == text.size() ? QByteArray() : text.mid(end, text.mid(end, 2) == "\r\n" ? 2 : 1);
    end += eol.size();
    return eol;
}

// New keys open the [General] section: at the top of a file whose first
// lines are top-level keys (below a byte order mark's line), else on the
// line after the first [General] header that ends on its own line, else
// under a header of their own at the top. The start of a section is the one
// place sure to lie outside any quoted value.
Edit insertion(const QByteArray &text, const Layout &layout, const QVector<Setting> &missing)
{
    int at = layout.bodyStart;
    int unused = 0;
    QByteArray eol = lineBreakAfter(text, at, unused);
    QByteArray block;
    if (layout.firstKeyGlued) {
        // Below the first line, which QSettings reads as one with the mark.
        eol = lineBreakAfter(text, layout.assignments.first().end, at);
        if (eol.isEmpty())
            block = "\n";
    } else if (!layout.assignmentsFirst && layout.generalHeaderEnd >= 0) {
        eol = lineBreakAfter(text, layout.generalHeaderEnd, at);
        if (eol.isEmpty())
            block = "\n";
    } else if (!layout.assignmentsFirst) {
        block = "[General]" + (eol.isEmpty() ? QByteArray("\n") : eol);
    } else if (layout.byteOrderMark) {
        block = eol.isEmpty() ? QByteArray("\n") : eol; // not on the mark's line
    }
    if (eol.isEmpty())
        eol = "\n";
    for (const Setting &setting : missing)
        block += assignment(setting) + eol;
    if (!layout.assignmentsFirst && layout.generalHeaderEnd < 0 && at < text.size())
        block += eol; // a blank line before the sections that follow
    return {at, at, block};
}

// An assignment as key=text. Blanks before a comment stay; Qt drops them
// from the value.
Edit rewrite(const QByteArray &text, const Layout &layout, const Assignment &a, const Setting &setting)
{
    int end = a.end;
    // Blanks at the line's end are the old value's (a list's empty last item
    // ends in one): replaced with it, so that a save gives the same bytes.
    if (end < text.size() && text[end] == ';')
        while (end > a.valueStart && isBlank(text[end - 1]))
            --end;
    if (&a != &layout.assignments.first() || !layout.firstKeyGlued)
        return {a.start, end, assignment(setting)};
    // On a line of its own: after the mark, QSettings reads it as part of the key.
    int unused = 0;
    const QByteArray eol = lineBreakAfter(text, a.end, unused);
    return {layout.bodyStart, end, (eol.isEmpty() ? QByteArray("\n") : eol) + assignment(setting)};
}

QByteArray applied(const QByteArray &text, QVector<Edit> edits)
{
    // An insertion (empty span) goes before a line replaced at the same place.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    QByteArray out;
    out.reserve(text.size() + 512);
    int pos = 0;
    for (const Edit &edit : edits) {
        out += text.mid(pos, edit.start - pos) + edit.replacement;
        pos = edit.end;
    }
    out += text.mid(pos);
    return out;
}

// Whether `text` reads as assigning each setting its text.
bool assignsAll(const QByteArray &text, const QVector<Setting> &settings)
{
    const Layout layout = parse(text);
    return std::all_of(settings.begin(), settings.end(), [&](const Setting &setting) {
        for (auto it = layout.assignments.crbegin(); it != layout.assignments.crend(); ++it)
            if (it->key == setting.first)
                return text.mid(it->valueStart, it->end - it->valueStart) == setting.second;
        return false;
    });
}

} // namespace

QByteArray withSettings(const QByteArray &text, const QVector<Setting> &settings)
{
    const Layout layout = parse(text);
    QVector<Edit> edits;
    QVector<Setting> missing;
    for (const Setting &setting : settings) {
        bool found = false;
        for (const Assignment &a : layout.assignments) {
            if (a.key == setting.first) {
                edits.append(rewrite(text, layout, a, setting));
                found = true;
            }
        }
        if (!found)
            missing.append(setting);
    }
    if (!missing.isEmpty())
        edits.append(insertion(text, layout, missing));
    QByteArray out = applied(text, edits);
    if (missing.isEmpty() || assignsAll(out, missing))
        return out;
    // The first section ends inside an open value (a quote, a trailing
    // backslash) that the new lines would join: they open the file under a
    // header of their own instead, which starts a section wherever it is.
    edits.removeLast();
    QByteArray block = "[General]\n";
    for (const Setting &setting : missing)
        block += assignment(setting) + '\n';
    edits.append({layout.bodyStart, layout.bodyStart, block});
    return applied(text, edits);
}

} // namespace settings::ini

// An old Access database file (.mdb, Jet 3 or Jet 4) read through libmdb: its user tables with
// their columns and row counts, and the rows of one table as text, in the file's order. Files
// that cannot be read faithfully (not an Access file, cut short, encrypted, protected by a
// password, in use) are refused with the reason, before a single row is handed out.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct AccessTable
{
    QString name;
    QStringList columns;
    qint64 rowCount = 0;
};

class AccessFile
{
public:
    enum class Problem {
        None,
        Missing,    // no such file
        Unreadable, // cannot be opened for reading
        NotAccess,  // not an Access database at all
        Truncated,  // cut short (an incomplete copy or download)
        Encrypted,  // encrypted (encoded by a newer Access or wrapped by Office encryption)
        Password,   // protected by a database password
        Locked,     // open in Access (its lock file lies beside it)
        Damaged,    // pages or values that cannot be read
        NoTable,    // the asked-for table is not in the file
        NoColumn,   // the asked-for column is not in the table
        BadColumn,  // the column holds binary data, not text
    };

    AccessFile();
    ~AccessFile();
    AccessFile(const AccessFile &) = delete;
    AccessFile &operator=(const AccessFile &) = delete;

    // Opens the file and reads its list of tables; false with problem() and errorText().
    bool open(const QString &path);
    void close();

    Problem problem() const { return m_problem; }
    // A sentence in Chinese for the user.
    QString errorText() const { return m_error; }
    bool isJet3() const;

    // The user tables (no system tables), in the file's catalog order.
    const QList<AccessTable> &tables() const { return m_tables; }
    // The table of that name; Access compares names without regard to case.
    const AccessTable *findTable(const QString &name) const;
    // The column's name as the table spells it, or an empty text.
    static QString findColumn(const AccessTable &table, const QString &name);

    // Hands every row of the table to visit, in the file's order, as the values of the given
    // columns (text and memo fields whole; a null value as the empty text). visit returns false
    // to stop early. False (problem and errorText set) when the table or a column is missing, or
    // when the table's data cannot be read completely: fewer rows than the table holds, or a
    // memo whose pages are missing.
    bool readRows(const QString &table, const QStringList &columns,
                  const std::function<bool(const QStringList &)> &visit);

    // A text or memo value as Jet stores it: Jet 3 in the system's code page (GB18030 here),
    // Jet 4 in UTF-16LE, plain or "compressed".
    static QString decodeText(const QByteArray &raw, bool jet3);

    // A description of the tables for a message: one line per table, "名称（N 行）：列, 列".
    static QString describeTables(const QList<AccessTable> &tables);

private:
    bool fail(Problem problem, const QString &text);
    bool checkHeader(const QString &path);

    struct Library;
    std::unique_ptr<Library> d;
    QList<AccessTable> m_tables;
    QString m_path;
    Problem m_problem = Problem::None;
    QString m_error;
};

// An old Access database file read through libmdb.
#include "legacy/access_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <mdbtools.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Jet3PageSize = 2048;
constexpr int Jet4PageSize = 4096;

// libmdb turns table and column names into the charset MDBICONV names (UTF-8 when unset), and
// reads the names in Jet 3 files in the charset MDB_JET3_CHARSET names: Access 97 files from
// Chinese systems hold GBK. Values are decoded here, not by libmdb (see decodeText).
void prepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qunsetenv("MDBICONV");
        if (!qEnvironmentVariableIsSet("MDB_JET3_CHARSET"))
            qputenv("MDB_JET3_CHARSET", "GB18030");
    });
}

// libmdb prints its own diagnostics with printf and fprintf: hex dumps and blank lines on
// standard output, "offset N is beyond EOF" or "Unrecognized format." on standard error. They
// are not for the user (our own message says what was wrong), so while libmdb runs both
// descriptors point at /dev/null. Nested and concurrent readers share one redirection; the
// streams are flushed at both ends so that nothing written before lands in /dev/null and
// nothing of libmdb's reaches the restored descriptors. MORVANE_DEBUG_MDB=1 keeps the output.
class QuietLibrary
{
public:
    QuietLibrary()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        if (state().depth++ == 0 && !qEnvironmentVariableIsSet("MORVANE_DEBUG_MDB"))
            redirect();
    }
    ~QuietLibrary()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        if (--state().depth == 0)
            restore();
    }
    QuietLibrary(const QuietLibrary &) = delete;
    QuietLibrary &operator=(const QuietLibrary &) = delete;

private:
    struct State
    {
        int depth = 0;
        int saved[2] = {-1, -1};
    };
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static State &state()
    {
        static State s;
        return s;
    }
    static void redirect()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            return;
        for (int fd : {1, 2}) {
            const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (saved < 0)
                continue;
            if (::dup2(null, fd) < 0) {
                ::close(saved);
                continue;
            }
            state().saved[fd - 1] = saved;
        }
        ::close(null);
    }
    static void restore()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : {1, 2}) {
            int &saved = state().saved[fd - 1];
            if (saved < 0)
                continue;
            ::dup2(saved, fd);
            ::close(saved);
            saved = -1;
        }
    }
};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The lock file Access keeps beside a database while it is open: NAME.ldb (Jet), NAME.laccdb
// (newer engines), in any letter case.
QString lockFileOf(const QString &path)
{
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QString base = info.completeBaseName();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        for (const QString &suffix : {QStringLiteral(".ldb"), QStringLiteral(".laccdb")}) {
            if (entry.compare(base + suffix, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
        }
    }
    return QString();
}

// Text as Jet stores it. Jet 3 holds the bytes of the system's code page (GBK here). Jet 4
// holds UTF-16LE, or, when the value begins with FF FE, "compressed" UTF-16: a zero byte
// switches between runs of one byte per character (the low byte of a code unit below 256) and
// runs of two. Decoded here rather than by libmdb, whose conversion goes through UCS-2 (losing
// every character outside the Basic Multilingual Plane) and cuts values at its bind size.
QString decodeJet(const char *data, qsizetype size, bool jet3, QStringDecoder &ansi)
{
    if (size <= 0)
        return QStringLiteral("");
    if (jet3) {
        ansi.resetState();
        return ansi.decode(QByteArrayView(data, size));
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    if (size >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        QString out;
        out.reserve(size);
        bool compressed = true;
        qsizetype i = 2;
        while (i < size) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.append(QChar(char16_t(p[i])));
                ++i;
            } else if (i + 1 < size) {
                out.append(QChar(char16_t(p[i] | (p[i + 1] << 8))));
                i += 2;
            } else {
                break;
            }
        }
        return out;
    }
    QString out(size / 2, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i + 1 < size; i += 2)
        *dst++ = char16_t(p[i] | (p[i + 1] << 8));
    return out;
}

} // namespace

struct AccessFile::Library
{
    MdbHandle *mdb = nullptr;
    ~Library()
    {
        if (mdb) {
            const QuietLibrary quiet;
            mdb_close(mdb);
        }
    }
};

AccessFile::AccessFile() = default;

AccessFile::~AccessFile() = default;

void AccessFile::close()
{
    d.reset();
    m_tables.clear();
}

QString AccessFile::decodeText(const QByteArray &raw, bool jet3)
{
    QStringDecoder ansi("GB18030");
    return decodeJet(raw.constData(), raw.size(), jet3, ansi);
}

bool AccessFile::isJet3() const
{
    return d && d->mdb && IS_JET3(d->mdb);
}

bool AccessFile::fail(Problem problem, const QString &text)
{
    m_problem = problem;
    m_error = text;
    return false;
}

bool AccessFile::checkHeader(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fail(Problem::Missing, QStringLiteral("找不到文件：") + native(path));
    if (!info.isFile())
        return fail(Problem::NotAccess, QStringLiteral("不是 Access 数据库文件：") + native(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Problem::Unreadable,
                    QStringLiteral("无法读取文件：%1（%2）").arg(native(path), file.errorString()));
    const QByteArray head = file.read(Jet4PageSize);
    const qint64 size = file.size();

    // Office encryption (and an Access 2007+ database password) wraps the database into a
    // compound file whose stream "EncryptedPackage" holds it encrypted.
    static const QByteArray compound = QByteArray::fromHex("d0cf11e0a1b11ae1");
    if (head.startsWith(compound)) {
        file.seek(0);
        const QByteArray name =
            QByteArray::fromRawData(reinterpret_cast<const char *>(u"EncryptedPackage"), 16 * 2);
        const QByteArray all = file.read(64 * 1024 * 1024);
        if (all.contains(name))
            return fail(Problem::Encrypted,
                        QStringLiteral("数据库已加密，无法读取：%1。请先在 Access 中撤销数据库密码"
                                       "（解密）并保存，再导入。")
                            .arg(native(path)));
        return fail(Problem::NotAccess, QStringLiteral("不是 Access 数据库文件：") + native(path));
    }

    // Page 0 of every Jet file: 00 01 00 00, then "Standard Jet DB" (or "Standard ACE DB").
    const bool jet = head.size() >= 0x20 && head.startsWith(QByteArray::fromHex("00010000")) &&
                     (head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16) ||
                      head.mid(4, 16) == QByteArray("Standard ACE DB\0", 16));
    if (!jet)
        return fail(Problem::NotAccess, QStringLiteral("不是 Access 数据库文件：") + native(path));
    const int pageSize = head.at(0x14) == 0 ? Jet3PageSize : Jet4PageSize;
    if (size < 3 * pageSize || size % pageSize != 0)
        return fail(Problem::Truncated,
                    QStringLiteral("文件不完整，可能只复制或下载了一部分：%1").arg(native(path)));

    const QString lock = lockFileOf(path);
    if (!lock.isEmpty())
        return fail(Problem::Locked,
                    QStringLiteral("数据库正被其他程序使用（旁边有锁定文件 %1）：请先关闭 Access "
                                   "等正在使用它的程序再导入；如果没有程序在使用它，可以删除这个"
                                   "锁定文件后再试。")
                        .arg(native(lock)));
    return true;
}

bool AccessFile::open(const QString &path)
{
    close();
    m_path = path;
    m_problem = Problem::None;
    m_error.clear();
    if (!checkHeader(path))
        return false;

    prepareLibrary();
    const QuietLibrary quiet;
    d = std::make_unique<Library>();
    d->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!d->mdb) {
        d.reset();
        return fail(Problem::Damaged,
                    QStringLiteral("无法打开数据库，文件可能已损坏：") + native(path));
    }
    MdbHandle *mdb = d->mdb;
    // Dates the same whatever the locale (libmdb's default follows it).
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y-%m-%d");

    // mdb_open leaves page 0 in its page buffer with the header unmasked: the key of an encoded
    // file and the (masked) database password are read from there.
    if (mdb->f->db_key != 0) {
        close();
        return fail(
            Problem::Encrypted,
            QStringLiteral("数据库已加密（编码），无法可靠读取：%1。请先在 Access 中解密数据库"
                           "并保存，再导入。")
                .arg(native(path)));
    }
    const unsigned char *header = mdb->pg_buf;
    bool password = false;
    if (IS_JET3(mdb)) {
        for (int i = 0; i < 20; ++i)
            password = password || header[0x42 + i] != 0;
    } else if (mdb->f->jet_version == MDB_VER_JET4) {
        // Jet 4 masks the 40 password bytes once more with the whole days of the creation date.
        double created = 0;
        std::memcpy(&created, header + 0x72, sizeof created);
        const qint32 days = qint32(created);
        unsigned char mask[4];
        std::memcpy(mask, &days, sizeof mask);
        for (int i = 0; i < 40; ++i)
            password = password || (header[0x42 + i] ^ mask[i % 4]) != 0;
    }
    if (password) {
        close();
        return fail(Problem::Password,
                    QStringLiteral("数据库设有密码，无法导入：%1。请先在 Access 中撤销数据库密码"
                                   "并保存，再导入。")
                        .arg(native(path)));
    }

    const QString damaged = QStringLiteral("文件不完整或已损坏，无法完整读取：") + native(path);
    // The catalog is the table MSysObjects, defined on page 2, one row per object (libmdb reads
    // it the same way). A catalog that yields fewer rows than that table holds lies partly on
    // pages that are missing: the file is cut short, even when it ends on a whole page.
    MdbCatalogEntry objects{};
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;
    std::strcpy(objects.object_name, "MSysObjects");
    MdbTableDef *objectTable = mdb_read_table(&objects);
    if (!objectTable) {
        close();
        return fail(Problem::Damaged, damaged);
    }
    const guint objectCount = objectTable->num_rows;
    mdb_free_tabledef(objectTable);
    GPtrArray *catalog = mdb_read_catalog(mdb, MDB_ANY);
    if (!catalog || catalog->len != objectCount) {
        close();
        return fail(Problem::Damaged, damaged);
    }
    for (guint i = 0; i < catalog->len; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
            continue;
        MdbTableDef *table = mdb_read_table(entry);
        if (!table || !mdb_read_columns(table)) {
            if (table)
                mdb_free_tabledef(table);
            close();
            return fail(Problem::Damaged, damaged);
        }
        AccessTable info;
        info.name = QString::fromUtf8(entry->object_name);
        for (guint c = 0; c < table->num_cols; ++c) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
            info.columns.append(QString::fromUtf8(col->name));
        }
        info.rowCount = table->num_rows;
        mdb_free_tabledef(table);
        m_tables.append(info);
    }
    return true;
}

const AccessTable *AccessFile::findTable(const QString &name) const
{
    for (const AccessTable &table : m_tables) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

QString AccessFile::findColumn(const AccessTable &table, const QString &name)
{
    for (const QString &column : table.columns) {
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return QString();
}

QString AccessFile::describeTables(const QList<AccessTable> &tables)
{
    if (tables.isEmpty())
        return QStringLiteral("（文件中没有数据表）");
    QStringList lines;
    for (const AccessTable &table : tables) {
        lines.append(QStringLiteral("%1（%2 行）：%3")
                         .arg(table.name)
                         .arg(table.rowCount)
                         .arg(table.columns.join(QStringLiteral(", "))));
    }
    return lines.join(QLatin1Char('\n'));
}

bool AccessFile::readRows(const QString &tableName, const QStringList &columns,
                          const std::function<bool(const QStringList &)> &visit)
{
    m_problem = Problem::None;
    m_error.clear();
    if (!d || !d->mdb)
        return fail(Problem::Damaged, QStringLiteral("数据库没有打开"));
    const QuietLibrary quiet;
    const AccessTable *info = findTable(tableName);
    if (!info)
        return fail(Problem::NoTable, QStringLiteral("文件中没有表“%1”。文件中的表：\n%2")
                                          .arg(tableName, describeTables(m_tables)));
    MdbHandle *mdb = d->mdb;
    QByteArray name = info->name.toUtf8();
    MdbTableDef *table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!table || !mdb_read_columns(table)) {
        if (table)
            mdb_free_tabledef(table);
        return fail(Problem::Damaged,
                    QStringLiteral("文件不完整或已损坏，无法完整读取：") + native(m_path));
    }
    // The table definition is freed (and every column unbound) on every way out.
    struct TableGuard
    {
        MdbTableDef *table;
        ~TableGuard()
        {
            for (guint c = 0; c < table->num_cols; ++c) {
                auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
                col->bind_ptr = nullptr;
                col->len_ptr = nullptr;
            }
            mdb_free_tabledef(table);
        }
    } guard{table};

    // What each asked-for column is: text and memo values are taken raw and decoded here; other
    // kinds (numbers, dates, yes/no) are bound and converted by libmdb.
    enum class Kind { Text, Memo, Bound };
    struct Wanted
    {
        MdbColumn *col = nullptr;
        Kind kind = Kind::Bound;
        std::vector<char> buffer;
        int length = 0;
    };
    std::vector<Wanted> wanted(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        MdbColumn *found = nullptr;
        for (guint c = 0; c < table->num_cols; ++c) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
            if (QString::fromUtf8(col->name).compare(columns.at(i), Qt::CaseInsensitive) == 0)
                found = col;
        }
        if (!found)
            return fail(Problem::NoColumn, QStringLiteral("表“%1”中没有列“%2”。该表的列：%3")
                                               .arg(info->name, columns.at(i),
                                                    info->columns.join(QStringLiteral(", "))));
        Wanted &w = wanted[i];
        w.col = found;
        switch (found->col_type) {
        case MDB_TEXT:
            w.kind = Kind::Text;
            break;
        case MDB_MEMO:
            w.kind = Kind::Memo;
            break;
        case MDB_OLE:
        case MDB_BINARY:
        case MDB_COMPLEX:
            return fail(Problem::BadColumn,
                        QStringLiteral("表“%1”的列“%2”存放的是二进制数据，不能作为文字导入")
                            .arg(info->name, QString::fromUtf8(found->name)));
        default:
            w.kind = Kind::Bound;
            break;
        }
    }
    for (Wanted &w : wanted) {
        if (w.kind == Kind::Bound && !w.col->bind_ptr) {
            w.buffer.resize(mdb->bind_size + 1);
            w.col->bind_ptr = w.buffer.data();
            w.col->len_ptr = &w.length;
        }
    }

    const bool jet3 = IS_JET3(mdb);
    QStringDecoder ansi("GB18030");
    std::vector<char> chunk(2 * MDB_PGSIZE);
    QByteArray memo;
    const QString damaged = QStringLiteral("文件不完整或已损坏，无法完整读取表“%1”：%2")
                                .arg(info->name, native(m_path));

    // A memo value: a 12-byte head (length and flags, then where its pages are), the text inline
    // or on one or more long-value pages that libmdb's blob reader follows.
    const auto readMemo = [&](MdbColumn *col, QByteArray &out) {
        out.clear();
        if (col->cur_value_len < MDB_MEMO_OVERHEAD)
            return true;
        char head[MDB_MEMO_OVERHEAD];
        std::memcpy(head, mdb->pg_buf + col->cur_value_start, MDB_MEMO_OVERHEAD);
        const quint32 declared = quint32(mdb_get_int32(head, 0)) & 0x3fffffffu;
        void *saved = col->bind_ptr;
        col->bind_ptr = chunk.data();
        size_t n = mdb_ole_read(mdb, col, head, chunk.size());
        while (n > 0) {
            out.append(chunk.data(), qsizetype(n));
            if (quint32(out.size()) > declared)
                break;
            n = mdb_ole_read_next(mdb, col, head);
        }
        col->bind_ptr = saved;
        // Fewer bytes than the head declares: a page of the memo is missing.
        if (quint32(out.size()) < declared)
            return false;
        out.truncate(qsizetype(declared));
        return true;
    };

    qint64 rows = 0;
    bool stopped = false;
    QStringList values;
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        ++rows;
        values.clear();
        for (Wanted &w : wanted) {
            MdbColumn *col = w.col;
            switch (w.kind) {
            case Kind::Text:
                values.append(
                    decodeJet(reinterpret_cast<const char *>(mdb->pg_buf) + col->cur_value_start,
                              col->cur_value_len, jet3, ansi));
                break;
            case Kind::Memo:
                if (!readMemo(col, memo))
                    return fail(Problem::Damaged, damaged);
                values.append(decodeJet(memo.constData(), memo.size(), jet3, ansi));
                break;
            case Kind::Bound:
                values.append(QString::fromUtf8(static_cast<const char *>(col->bind_ptr)));
                break;
            }
        }
        if (!visit(values)) {
            stopped = true;
            break;
        }
    }
    // Pages that could not be read end libmdb's scan early: the table's own row count tells.
    if (!stopped && rows != qint64(table->num_rows))
        return fail(Problem::Damaged, damaged);
    return true;
}

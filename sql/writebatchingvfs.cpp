#include "writebatchingvfs.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const char vfsName[] = "sorvane-write-batching";

// The longest run: the system VFS writes at most 128 KiB per call (it
// reports a longer write as a full disk), and 16 pages a call spare most
// of what longer runs would.
constexpr int runLimit = 64 * 1024;

sqlite3_vfs *baseVfs = nullptr;

// What SQLite allocates for a file of this VFS: our header, then the base
// VFS's file (szOsFile of both).
struct BatchingFile
{
    sqlite3_file base;
    // The run of writes not yet handed on: `size` bytes for `offset` on.
    char *run;
    int size;
    sqlite3_int64 offset;

    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

BatchingFile *own(sqlite3_file *file)
{
    return reinterpret_cast<BatchingFile *>(file);
}

sqlite3_int64 runEnd(const BatchingFile *file)
{
    return file->offset + file->size;
}

bool overlapsRun(const BatchingFile *file, sqlite3_int64 offset, int amount)
{
    return file->size > 0 && offset < runEnd(file) && offset + amount > file->offset;
}

// Hands the run on. A run that cannot be written stays, and is tried again
// by every later call: SQLite was told that its writes went through, so
// whatever it does next (reading the journal back, rolling back) must see
// them, and only a sync (or what stands for it) tells it otherwise. A run
// dropped after a failed write left SQLite rolling back from a journal it
// never wrote, and a full disk came out as a malformed database.
int flush(BatchingFile *file)
{
    if (file->size == 0)
        return SQLITE_OK;
    sqlite3_file *inner = file->inner();
    const int written = inner->pMethods->xWrite(inner, file->run, file->size, file->offset);
    if (written == SQLITE_OK)
        file->size = 0;
    return written;
}

int batchClose(sqlite3_file *file)
{
    // A run still unwritten goes with the file: SQLite has synced nothing
    // that depends on it (a sync fails while it waits), so a journal cut
    // short is hot and rolls the file back to what it was.
    BatchingFile *f = own(file);
    const int flushed = flush(f);
    f->size = 0;
    sqlite3_file *inner = f->inner();
    const int closed = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    std::free(f->run);
    f->run = nullptr;
    return flushed != SQLITE_OK ? flushed : closed;
}

int batchRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    BatchingFile *f = own(file);
    sqlite3_file *inner = f->inner();
    if (flush(f) == SQLITE_OK)
        return inner->pMethods->xRead(inner, buffer, amount, offset);
    // The file as SQLite wrote it: the disk's bytes with the run over them.
    int read = inner->pMethods->xRead(inner, buffer, amount, offset);
    if (read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ)
        return read;
    if (overlapsRun(f, offset, amount)) {
        const sqlite3_int64 from = std::max(offset, f->offset);
        const sqlite3_int64 to = std::min(offset + amount, runEnd(f));
        std::memcpy(static_cast<char *>(buffer) + (from - offset), f->run + (from - f->offset), size_t(to - from));
    }
    // A short read fills the rest with zeros, as the run's gaps read.
    if (read == SQLITE_IOERR_SHORT_READ && offset + amount <= runEnd(f))
        read = SQLITE_OK;
    return read;
}

int batchWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    BatchingFile *f = own(file);
    // Continuing the run, or rewriting bytes of it (a rollback puts pages
    // back that may still wait there).
    if (f->size > 0 && offset >= f->offset && offset <= runEnd(f)
        && std::max(runEnd(f), offset + amount) - f->offset <= runLimit) {
        std::memcpy(f->run + (offset - f->offset), data, size_t(amount));
        f->size = int(std::max(runEnd(f), offset + amount) - f->offset);
        return SQLITE_OK;
    }
    sqlite3_file *inner = f->inner();
    if (const int failed = flush(f)) {
        // Bytes apart from the waiting run go to the disk in any order;
        // what overlaps it must wait for it.
        if (overlapsRun(f, offset, amount))
            return failed;
        return inner->pMethods->xWrite(inner, data, amount, offset);
    }
    if (amount >= runLimit / 2 || (!f->run && !(f->run = static_cast<char *>(std::malloc(runLimit)))))
        return inner->pMethods->xWrite(inner, data, amount, offset);
    std::memcpy(f->run, data, size_t(amount));
    f->size = amount;
    f->offset = offset;
    return SQLITE_OK;
}

int batchTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    // What the truncation cuts off need never be written: a rollback cuts
    // the pages a failed transaction appended.
    BatchingFile *f = own(file);
    if (f->size > 0 && runEnd(f) > size)
        f->size = f->offset >= size ? 0 : int(size - f->offset);
    flush(f);
    return f->inner()->pMethods->xTruncate(f->inner(), size);
}

int batchSync(sqlite3_file *file, int flags)
{
    // The call that must tell a failed write (with the file control that
    // stands for it, batchFileControl): SQLite relies on what a sync made
    // durable (a journal before the pages it guards, the pages before the
    // journal goes).
    BatchingFile *f = own(file);
    if (const int failed = flush(f))
        return failed;
    return f->inner()->pMethods->xSync(f->inner(), flags);
}

int batchFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    BatchingFile *f = own(file);
    const bool flushed = flush(f) == SQLITE_OK;
    const int result = f->inner()->pMethods->xFileSize(f->inner(), size);
    if (!flushed && result == SQLITE_OK)
        *size = std::max(*size, runEnd(f));
    return result;
}

// Another connection may read the file once its lock changes: the run goes
// to the disk first. One that cannot be written yet still waits for the
// next sync to tell; the only connection that writes the working project
// is the one that wrote the run, and its reads see it.
int batchLock(sqlite3_file *file, int level)
{
    BatchingFile *f = own(file);
    flush(f);
    return f->inner()->pMethods->xLock(f->inner(), level);
}

int batchUnlock(sqlite3_file *file, int level)
{
    BatchingFile *f = own(file);
    flush(f);
    return f->inner()->pMethods->xUnlock(f->inner(), level);
}

int batchCheckReservedLock(sqlite3_file *file, int *reserved)
{
    BatchingFile *f = own(file);
    return f->inner()->pMethods->xCheckReservedLock(f->inner(), reserved);
}

int batchFileControl(sqlite3_file *file, int op, void *argument)
{
    // Every pragma passes here too: a waiting run must not fail one (the
    // query_only that ends writes after a failure among them). SQLite's
    // word that it syncs the database is the exception: under synchronous
    // OFF it comes instead of the sync, as the commit's last call before
    // the journal goes, and a run that failed then must fail the commit,
    // else the rows it held were lost with the journal and the file left
    // malformed.
    BatchingFile *f = own(file);
    const int flushed = flush(f);
    if (op == SQLITE_FCNTL_SYNC && flushed != SQLITE_OK)
        return flushed;
    return f->inner()->pMethods->xFileControl(f->inner(), op, argument);
}

int batchSectorSize(sqlite3_file *file)
{
    BatchingFile *f = own(file);
    return f->inner()->pMethods->xSectorSize(f->inner());
}

int batchDeviceCharacteristics(sqlite3_file *file)
{
    BatchingFile *f = own(file);
    return f->inner()->pMethods->xDeviceCharacteristics(f->inner());
}

int batchShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **memory)
{
    BatchingFile *f = own(file);
    if (const int failed = flush(f))
        return failed;
    return f->inner()->pMethods->xShmMap(f->inner(), region, size, extend, memory);
}

int batchShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    BatchingFile *f = own(file);
    return f->inner()->pMethods->xShmLock(f->inner(), offset, n, flags);
}

void batchShmBarrier(sqlite3_file *file)
{
    BatchingFile *f = own(file);
    f->inner()->pMethods->xShmBarrier(f->inner());
}

int batchShmUnmap(sqlite3_file *file, int deleteFlag)
{
    BatchingFile *f = own(file);
    return f->inner()->pMethods->xShmUnmap(f->inner(), deleteFlag);
}

int batchFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **pointer)
{
    BatchingFile *f = own(file);
    *pointer = nullptr;
    // A mapping would show the disk without the waiting run: SQLite reads
    // through xRead where it gets none.
    if (flush(f) != SQLITE_OK)
        return SQLITE_OK;
    sqlite3_file *inner = f->inner();
    return inner->pMethods->iVersion >= 3 ? inner->pMethods->xFetch(inner, offset, amount, pointer) : SQLITE_OK;
}

int batchUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *pointer)
{
    BatchingFile *f = own(file);
    sqlite3_file *inner = f->inner();
    return inner->pMethods->iVersion >= 3 ? inner->pMethods->xUnfetch(inner, offset, pointer) : SQLITE_OK;
}

// Version 2 methods for a base file of version 2 (no memory mapping), 3
// otherwise; a base file below 2 keeps its own methods (see batchOpen).
sqlite3_io_methods methods(int version)
{
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = batchClose;
    m.xRead = batchRead;
    m.xWrite = batchWrite;
    m.xTruncate = batchTruncate;
    m.xSync = batchSync;
    m.xFileSize = batchFileSize;
    m.xLock = batchLock;
    m.xUnlock = batchUnlock;
    m.xCheckReservedLock = batchCheckReservedLock;
    m.xFileControl = batchFileControl;
    m.xSectorSize = batchSectorSize;
    m.xDeviceCharacteristics = batchDeviceCharacteristics;
    m.xShmMap = batchShmMap;
    m.xShmLock = batchShmLock;
    m.xShmBarrier = batchShmBarrier;
    m.xShmUnmap = batchShmUnmap;
    if (version >= 3) {
        m.xFetch = batchFetch;
        m.xUnfetch = batchUnfetch;
    }
    return m;
}

const sqlite3_io_methods methodsV2 = methods(2);
const sqlite3_io_methods methodsV3 = methods(3);

int batchOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    BatchingFile *f = own(file);
    f->run = nullptr;
    f->size = 0;
    f->offset = 0;
    sqlite3_file *inner = f->inner();
    std::memset(inner, 0, size_t(baseVfs->szOsFile));
    const int opened = baseVfs->xOpen(baseVfs, name, inner, flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (!inner->pMethods)
        file->pMethods = nullptr;
    else if (inner->pMethods->iVersion >= 3)
        file->pMethods = &methodsV3;
    else
        file->pMethods = &methodsV2;
    return opened;
}

int batchDelete(sqlite3_vfs *, const char *name, int syncDirectory)
{
    return baseVfs->xDelete(baseVfs, name, syncDirectory);
}

int batchAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return baseVfs->xAccess(baseVfs, name, flags, result);
}

int batchFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return baseVfs->xFullPathname(baseVfs, name, size, out);
}

void *batchDlOpen(sqlite3_vfs *, const char *name)
{
    return baseVfs->xDlOpen(baseVfs, name);
}

void batchDlError(sqlite3_vfs *, int size, char *message)
{
    baseVfs->xDlError(baseVfs, size, message);
}

void (*batchDlSym(sqlite3_vfs *, void *library, const char *symbol))(void)
{
    return baseVfs->xDlSym(baseVfs, library, symbol);
}

void batchDlClose(sqlite3_vfs *, void *library)
{
    baseVfs->xDlClose(baseVfs, library);
}

int batchRandomness(sqlite3_vfs *, int size, char *out)
{
    return baseVfs->xRandomness(baseVfs, size, out);
}

int batchSleep(sqlite3_vfs *, int microseconds)
{
    return baseVfs->xSleep(baseVfs, microseconds);
}

int batchCurrentTime(sqlite3_vfs *, double *now)
{
    return baseVfs->xCurrentTime(baseVfs, now);
}

int batchGetLastError(sqlite3_vfs *, int size, char *message)
{
    return baseVfs->xGetLastError ? baseVfs->xGetLastError(baseVfs, size, message) : 0;
}

int batchCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    if (baseVfs->iVersion >= 2 && baseVfs->xCurrentTimeInt64)
        return baseVfs->xCurrentTimeInt64(baseVfs, now);
    double days = 0;
    const int result = baseVfs->xCurrentTime(baseVfs, &days);
    *now = sqlite3_int64(days * 86400000.0);
    return result;
}

sqlite3_vfs vfs{};

bool registerVfs()
{
    baseVfs = sqlite3_vfs_find(nullptr);
    if (!baseVfs)
        return false;
    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(BatchingFile)) + baseVfs->szOsFile;
    vfs.mxPathname = baseVfs->mxPathname;
    vfs.zName = vfsName;
    vfs.xOpen = batchOpen;
    vfs.xDelete = batchDelete;
    vfs.xAccess = batchAccess;
    vfs.xFullPathname = batchFullPathname;
    vfs.xDlOpen = batchDlOpen;
    vfs.xDlError = batchDlError;
    vfs.xDlSym = batchDlSym;
    vfs.xDlClose = batchDlClose;
    vfs.xRandomness = batchRandomness;
    vfs.xSleep = batchSleep;
    vfs.xCurrentTime = batchCurrentTime;
    vfs.xGetLastError = batchGetLastError;
    vfs.xCurrentTimeInt64 = batchCurrentTimeInt64;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
}

} // namespace

namespace WriteBatchingVfs {

QString name()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] { registered = sqlite3_initialize() == SQLITE_OK && registerVfs(); });
    return registered ? QString::fromLatin1(vfsName) : QString();
}

QString uri(const QString &path)
{
    const QString vfsName = name();
    if (vfsName.isEmpty())
        return path;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("?vfs=") + vfsName;
}

} // namespace WriteBatchingVfs

#include "zevapplication.h"

#include "instancerecord.h"
#include "prompter.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <exception>
#include <paths.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// QSharedMemory is System V shared memory on Linux: the segment is named by
// ftok() over the key file with this project id.
constexpr int segmentProjectId = 'Q';

// How long a start waits for an instance that has locked the record beside
// the data to write where it listens: as long as a hand-over waits.
constexpr int recordWaitMs = 100;

// Empty when folder is a folder (not a link to one) of this user that no one
// else may enter, else why not.
QString privateFolderProblem(const QString &folder)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(folder, qt_error_string(errno));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user id %2, not to %3").arg(folder).arg(status.st_uid).arg(::geteuid());
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode 0%2)")
            .arg(folder, QString::number(status.st_mode & 07777, 8));
    // The key file and the socket are made in it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1 is not writable (mode 0%2)").arg(folder, QString::number(status.st_mode & 07777, 8));
    return QString();
}

// What stands where a socket should go, when it is no socket.
QString whatIsInTheWay(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISSOCK(status.st_mode))
        return QString();
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder stands in its place");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("a symbolic link stands in its place");
    return QStringLiteral("a file that is no socket stands in its place");
}

// The byte an instance writes into its segment: a digest of the key file's
// device and inode, of which ftok() keeps only the low bits. A segment that
// a key file of another folder happens to name carries another tag; 0 is
// never written, it marks a segment whose creator has not written yet.
quint8 keyFileTag(const QString &keyFile)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(keyFile).constData(), &status) != 0)
        return 0;
    uchar identity[16];
    qToLittleEndian<quint64>(quint64(status.st_dev), identity);
    qToLittleEndian<quint64>(quint64(status.st_ino), identity + 8);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char *>(identity), sizeof(identity)), QCryptographicHash::Sha256);
    return digest.at(0) != 0 ? quint8(digest.at(0)) : quint8(1);
}

enum class SegmentHolder { ThisUsersInstance, Abandoned, Stranger, Gone };

// Who holds the segment that keyFile names. Only a segment of this user with
// this key file's tag (or none yet) is another instance of this user here:
// System V keys are machine-wide and ftok() keys of different files can
// coincide.
SegmentHolder segmentHolder(const QString &keyFile)
{
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), segmentProjectId);
    if (key == -1)
        return SegmentHolder::Gone;
    const int id = ::shmget(key, 0, 0);
    if (id == -1)
        return errno == ENOENT ? SegmentHolder::Gone : SegmentHolder::Stranger;
    struct shmid_ds status = {};
    // A segment this user may not read is not one of this user's.
    if (::shmctl(id, IPC_STAT, &status) != 0)
        return errno == EINVAL || errno == EIDRM ? SegmentHolder::Gone : SegmentHolder::Stranger;
    if (status.shm_perm.uid != ::geteuid())
        return SegmentHolder::Stranger;
    // An instance stays attached as long as it runs: a segment that nobody
    // is attached to is a killed instance's, which this key file may name
    // only because the file got that instance's inode again, or by the
    // chance of ftok(). Its content would make it look like a live one.
    if (status.shm_nattch == 0)
        return SegmentHolder::Abandoned;
    void *data = ::shmat(id, nullptr, SHM_RDONLY);
    if (data == reinterpret_cast<void *>(-1))
        return errno == EINVAL || errno == EIDRM ? SegmentHolder::Gone : SegmentHolder::Stranger;
    const quint8 tag = *static_cast<const quint8 *>(data);
    ::shmdt(data);
    return tag == 0 || tag == keyFileTag(keyFile) ? SegmentHolder::ThisUsersInstance : SegmentHolder::Stranger;
}

// Frees this user's segment that keyFile names, if still nobody is attached.
void removeAbandonedSegment(const QString &keyFile)
{
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), segmentProjectId);
    const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
    struct shmid_ds status = {};
    if (id != -1 && ::shmctl(id, IPC_STAT, &status) == 0 && status.shm_perm.uid == ::geteuid()
        && status.shm_nattch == 0)
        ::shmctl(id, IPC_RMID, nullptr);
}

// Replaces the key file by a new one, whose other inode names another
// segment. Only when no instance of this user holds the segment it names.
QString renewKeyFile(const QString &keyFile)
{
    QTemporaryFile fresh(keyFile + QStringLiteral(".XXXXXX"));
    fresh.setAutoRemove(false);
    if (!fresh.open())
        return QStringLiteral("cannot make a new key file beside %1: %2").arg(keyFile, fresh.errorString());
    fresh.close();
    if (::rename(QFile::encodeName(fresh.fileName()).constData(), QFile::encodeName(keyFile).constData()) != 0) {
        const int error = errno;
        QFile::remove(fresh.fileName());
        return QStringLiteral("cannot replace %1: %2").arg(keyFile, qt_error_string(error));
    }
    return QString();
}

} // namespace

ZevApplication::ZevApplication(const QString &organisationName, const QString &applicationName, int &argc,
                               char **argv)
    : QApplication(argc, argv)
    , m_key(instanceKey(organisationName, applicationName))
    , m_sharedMemory(new QSharedMemory(this))
{
    setOrganizationName(organisationName);
    setApplicationName(applicationName);
}

void ZevApplication::claimSingleInstance()
{
    if (m_running || m_localServer || m_dataRecord)
        return;
    // A start whose lock cannot be made goes on without it: nothing says
    // that another instance runs, and a folder that another user made in a
    // shared temporary folder must not keep this user from working.
    const QString folder = instanceFolder(m_key, applicationName(), &m_runtimeFolderNote);
    QString problem = makePrivateFolder(folder);
    if (problem.isEmpty()) {
        const QString keyFile = segmentKeyFile(folder, m_key);
        m_sharedMemory->setNativeKey(keyFile);
        // On Linux a segment outlives a killed instance, and every later
        // start would find the key taken until a reboot: claimSegment() frees
        // a segment of this user that nobody is attached to. (Attaching and
        // detaching once, which frees it too, needs the key file that named
        // it; a key file made anew can name it by the chance of ftok().)
        problem = claimSegment(keyFile);
        if (problem.isEmpty()) {
            m_serverName = QDir(folder).filePath(m_key);
            if (!m_running)
                listen();
        }
    }
    if (!problem.isEmpty()) {
        m_guardProblems << QStringLiteral("The single-instance guard cannot be made: %1. This run goes on without it, "
                                          "so a later start cannot hand over to it.")
                               .arg(problem);
    }
    // The instance found here works on this data too, or on data of its
    // own by the user's choice: it is the one a later start hands over to.
    if (!m_running)
        claimDataRecord();
}

void ZevApplication::claimDataRecord()
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return;
    auto record = std::make_unique<InstanceRecord>(folder);
    const bool listening = m_localServer && m_localServer->isListening();
    switch (record->take(listening ? m_serverName : QString())) {
    case InstanceRecord::Taken:
        m_dataRecord = std::move(record);
        return;
    case InstanceRecord::Failed:
        m_guardProblems << QStringLiteral("The record of this instance beside its data cannot be made: %1. A later "
                                          "start from another environment runs beside this one.")
                               .arg(record->errorString());
        return;
    case InstanceRecord::HeldByAnother:
        break;
    }
    // Another environment's instance works on this data: this process is no
    // instance, and a start of this environment must not hand over to it.
    const InstanceRecord::Holder holder = record->holder(recordWaitMs);
    dropGuard();
    m_guardProblems.clear();
    m_running = true;
    m_foundThroughDataRecord = true;
    m_dataHolderProcessId = holder.processId;
    m_serverName = holder.serverName;
}

void ZevApplication::dropGuard()
{
    delete m_localServer;
    m_localServer = nullptr;
    // The segment goes with the last process attached to it, with its key
    // file.
    delete m_sharedMemory;
    m_sharedMemory = new QSharedMemory(this);
    m_serverName.clear();
}

bool ZevApplication::userInstanceRuns() const
{
    if (m_running || m_localServer || m_dataRecord)
        return m_running;
    const QString keyFile = segmentKeyFile(instanceFolder(m_key, applicationName()), m_key);
    if (QFileInfo::exists(keyFile) && segmentHolder(keyFile) == SegmentHolder::ThisUsersInstance)
        return true;
    const QString folder = dataFolder();
    return !folder.isEmpty() && InstanceRecord(folder).isHeld();
}

QString ZevApplication::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

ZevApplication::~ZevApplication()
{
    // Release the key while the application still exists, so that the socket
    // notifiers go before the event dispatcher does.
    delete m_localServer;
    delete m_sharedMemory;
    // The record goes last: a later start from another environment finds no
    // instance in it only once this one no longer listens.
    m_dataRecord.reset();
}

QString ZevApplication::instanceKey(const QString &organisationName, const QString &applicationName)
{
    const QByteArray seed =
        QByteArrayLiteral("ZevApplication") + organisationName.toUtf8() + applicationName.toUtf8();
    QString key = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toBase64());
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return key;
}

QString ZevApplication::instanceFolder(const QString &key, const QString &applicationName, QString *runtimeRefusal)
{
    // A socket's path, with its terminating zero, must fit sockaddr_un.
    const auto socketFits = [&key](const QString &folder) {
        return QFile::encodeName(QDir(folder).filePath(key)).size() < int(sizeof(sockaddr_un::sun_path));
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString refusal;
    if (QDir::isAbsolutePath(runtime)) {
        const QString folder = QDir::cleanPath(runtime);
        // A runtime folder too long for the socket is no fault of the
        // environment: the next place is taken without a word.
        if (socketFits(folder)) {
            refusal = privateFolderProblem(folder);
            if (refusal.isEmpty())
                return folder;
        }
    } else if (!runtime.isEmpty()) {
        refusal = QStringLiteral("%1 is not an absolute path").arg(runtime);
    }
    const QString name = QStringLiteral("%1-%2").arg(applicationName.toLower()).arg(::geteuid());
    // Not QDir::tempPath(), which is empty for a TMPDIR that does not exist:
    // the folder that cannot be made is named as the user set it.
    QString temporary = qEnvironmentVariable("TMPDIR");
    if (temporary.isEmpty())
        temporary = QStringLiteral(_PATH_TMP);
    QString chosen = QDir(QDir::cleanPath(QDir(temporary).absolutePath())).filePath(name);
    if (!socketFits(chosen))
        chosen = QDir(QDir::cleanPath(QStringLiteral(_PATH_TMP))).filePath(name);
    if (runtimeRefusal && !refusal.isEmpty()) {
        *runtimeRefusal = QStringLiteral("The runtime folder (XDG_RUNTIME_DIR) is not used for the single-instance "
                                         "guard: %1. It uses %2 instead.")
                              .arg(refusal, chosen);
    }
    return chosen;
}

QString ZevApplication::segmentKeyFile(const QString &folder, const QString &key)
{
    return QDir(folder).filePath(QFileInfo(QSharedMemory(key).nativeKey()).fileName());
}

QString ZevApplication::makePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0) {
        // Whatever the umask took away.
        ::chmod(path.constData(), 0700);
    } else if (errno != EEXIST) {
        return QStringLiteral("cannot make %1: %2").arg(folder, qt_error_string(errno));
    }
    return privateFolderProblem(folder);
}

QString ZevApplication::claimSegment(const QString &keyFile)
{
    // A few rounds: the holder may quit between the attempt and the look at
    // it; a start at the same moment may free the new segment in its
    // clean-up before this one attached to it; and a stranger's segment is
    // left to its owner by a new key file.
    QString problem;
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            // A QSharedMemory with a native key keeps the error of its unused
            // lock from one create() and fails the next: a new one each round.
            delete m_sharedMemory;
            m_sharedMemory = new QSharedMemory(this);
            m_sharedMemory->setNativeKey(keyFile);
        }
        if (m_sharedMemory->create(1, QSharedMemory::ReadWrite)) {
            *static_cast<quint8 *>(m_sharedMemory->data()) = keyFileTag(keyFile);
            return QString();
        }
        if (m_sharedMemory->error() != QSharedMemory::AlreadyExists) {
            problem = QStringLiteral("cannot create the shared-memory segment of %1: %2")
                          .arg(keyFile, m_sharedMemory->errorString());
            continue;
        }
        switch (segmentHolder(keyFile)) {
        case SegmentHolder::ThisUsersInstance:
            m_running = true;
            return QString();
        case SegmentHolder::Abandoned:
            removeAbandonedSegment(keyFile);
            problem = QStringLiteral("the abandoned shared-memory segment of %1 could not be freed").arg(keyFile);
            break;
        case SegmentHolder::Gone:
            problem = QStringLiteral("the shared-memory segment of %1 was taken and freed again, round after round")
                          .arg(keyFile);
            break;
        case SegmentHolder::Stranger:
            problem = renewKeyFile(keyFile);
            if (!problem.isEmpty())
                return problem;
            problem = QStringLiteral("the shared-memory segment of %1 stays taken by a segment of another user "
                                     "or folder")
                          .arg(keyFile);
            break;
        }
    }
    return problem;
}

void ZevApplication::listen()
{
    QLocalServer::removeServer(m_serverName);
    m_localServer = new QLocalServer(this);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_localServer, &QLocalServer::newConnection, this, &ZevApplication::acceptConnection);
    if (!m_localServer->listen(m_serverName)) {
        // The toolkit words a folder in the way as an unknown error.
        QString reason = whatIsInTheWay(m_serverName);
        if (reason.isEmpty())
            reason = m_localServer->errorString();
        m_guardProblems << QStringLiteral("The single-instance server cannot listen at %1: %2. A later start will "
                                          "find this instance not responding.")
                               .arg(m_serverName, reason);
    }
}

bool ZevApplication::isRunning() const
{
    return m_running;
}

bool ZevApplication::sendMessage(const QByteArray &message, int timeoutMs)
{
    if (m_serverName.isEmpty())
        return false;
    QLocalSocket socket;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        socket.connectToServer(m_serverName, QIODevice::ReadWrite);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        // An instance that started at the same moment may hold the segment
        // but not listen yet: the socket is missing or refuses at first.
        // Keep trying until the time-out instead of giving up at once.
        const bool notYetListening = socket.error() == QLocalSocket::ServerNotFoundError
                                     || socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!notYetListening || deadline.hasExpired())
            return false;
        socket.abort();
        QThread::msleep(qMin<qint64>(5, deadline.remainingTime()));
    }
    socket.write(message);
    return socket.waitForBytesWritten(timeoutMs);
}

void ZevApplication::acceptConnection()
{
    QLocalSocket *socket = m_localServer->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { emit receivedMessage(socket->readAll()); });
    connect(socket, &QLocalSocket::aboutToClose, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        emit receivedMessage(socket->readAll());
}

bool ZevApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        emit fileOpenRequested(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

bool ZevApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &exception) {
        reportEscapedException(tr("Oops, something has gone wrong..."), QString::fromUtf8(exception.what()));
    } catch (const char *message) {
        reportEscapedException(tr("Ouch, it looks like the programmer has made a mistake..."),
                               QString::fromUtf8(message));
    }
    return false;
}

void ZevApplication::reportEscapedException(const QString &title, const QString &message)
{
    Prompter::current().critical(
        nullptr, title, tr("Tell this to the support team, they may be able to help you:\n\"%1\"").arg(message));
    exit(1);
}

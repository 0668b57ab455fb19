#include "startfolders.h"

#include <QDir>
#include <QFileInfo>

StartFolders &StartFolders::instance()
{
    static StartFolders folders;
    return folders;
}

void StartFolders::noteMissing(const QString &folder)
{
    m_missing.clear();
    // A link, even a dangling one, stands where a folder would be made:
    // nothing of it is this start's.
    for (QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
         !info.exists() && !info.isSymLink() && !info.isRoot(); info.setFile(info.path()))
        m_missing << info.filePath();
}

void StartFolders::leaveNothing()
{
    m_leaveNothing = true;
}

StartFolders::~StartFolders()
{
    // No message here: the log sink has ended already.
    if (!m_leaveNothing)
        return;
    // rmdir() takes only an empty folder: one that holds anything of
    // another program, or of the user, stays with its ancestors.
    for (const QString &folder : qAsConst(m_missing))
        QDir().rmdir(folder);
}

#pragma once

#include "dbmanager.h"
#include "isolatedenvironment.h"
#include "orvdeviceconfigrepo.h"

#include <QCoreApplication>

#include <memory>

// A fresh working project (a real SQLite file) in an isolated environment of
// its own, with the device-type registry it needs. Make one per test
// function.
class WorkingProject
{
public:
    WorkingProject()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
        m_registry = std::make_unique<ORVDeviceConfigRepo>(
            QStringLiteral(":/config"), QStringLiteral(":/vt3config"), QStringLiteral(":/wmbrconfig"),
            QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
        m_db = DbManager::openWorkingProject(m_registry.get());
    }
    ~WorkingProject()
    {
        // The connection closes before the environment's folder goes.
        m_db.reset();
    }
    WorkingProject(const WorkingProject &) = delete;
    WorkingProject &operator=(const WorkingProject &) = delete;

    bool isValid() const { return m_environment.isValid() && m_db && m_db->fileState() == DbManager::Valid; }
    DbManager *db() const { return m_db.get(); }
    // Closes the project, for tests that change its file from outside.
    QString close()
    {
        const QString path = m_db->databaseName();
        m_db.reset();
        return path;
    }

private:
    IsolatedEnvironment m_environment;
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DbManager> m_db;
};

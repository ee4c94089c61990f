#include "app/Job.h"

#include <QThread>
#include <exception>

namespace App {

Job::Job(QObject *parent)
    : QObject(parent)
{
}

Job::~Job()
{
    // A job destroyed while running would leave its thread on a dead object.
    if (m_thread) {
        stop();
        m_thread->wait();
        delete m_thread;
    }
}

void Job::start()
{
    if (m_started.exchange(true))
        return;
    m_running = true;
    m_thread = QThread::create([this] { execute(); });
    m_thread->setObjectName(metaObject()->className());
    m_thread->start();
}

void Job::runHere()
{
    if (m_started.exchange(true))
        return;
    m_running = true;
    execute();
}

void Job::execute()
{
    try {
        run();
    } catch (const std::exception &e) {
        QMutexLocker lock(&m_mutex);
        m_failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        QMutexLocker lock(&m_mutex);
        m_failure = QStringLiteral("unknown error");
    }
    const QString failed = failure();
    if (!failed.isEmpty())
        emit logLine(failed);
    {
        QMutexLocker lock(&m_mutex);
        m_running = false;
        m_finished = true;
        m_endCond.wakeAll();
    }
    emit finished();
}

void Job::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_paused = false;
    m_pauseCond.wakeAll();
}

void Job::pause()
{
    m_paused = true;
}

void Job::resume()
{
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_pauseCond.wakeAll();
}

bool Job::waitWhilePaused()
{
    QMutexLocker lock(&m_mutex);
    while (m_paused.load() && !m_stop.load())
        m_pauseCond.wait(&m_mutex);
    return !m_stop.load();
}

bool Job::wait(unsigned long msecs)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_started.load() && !m_finished.load()) {
            if (!m_endCond.wait(&m_mutex, msecs))
                return false;
        }
    }
    if (m_thread)
        m_thread->wait();
    return true;
}

QString Job::failure() const
{
    QMutexLocker lock(&m_mutex);
    return m_failure;
}

} // namespace App

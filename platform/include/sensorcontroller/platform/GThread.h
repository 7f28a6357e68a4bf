#ifndef SENSORCONTROLLER_PLATFORM_GTHREAD_H
#define SENSORCONTROLLER_PLATFORM_GTHREAD_H

/// \file
/// The platform's named worker thread.

#include <string>

#include "sensorcontroller/platform/Function.h"
#include "sensorcontroller/platform/PlatformTypes.h"

struct GThreadState;

/// A named worker thread that calls its body again and again from start()
/// until stop(). The two further callables run once on the worker thread,
/// before the first pass and after the last one.
class SENSOR_PLATFORM_API GThread {
public:
    /// A thread named p_strName (the system shows its first 15 characters),
    /// made but not started.
    GThread(const function<int>& p_body, const std::string& p_strName,
            const function<int>& p_onStart = function<int>(&GThread::emptyFun),
            const function<int>& p_onStop = function<int>(&GThread::emptyFun));
    virtual ~GThread();  ///< stops the thread when it runs
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    /// Starts the thread.
    /// \retval true when the thread was started.
    /// \retval false when it already runs or the system refused a thread.
    bool start();
    /// Ends the loop after the current pass and joins the thread; returns after
    /// the last pass.
    /// \retval true when the thread was stopped or was not running.
    /// \retval false only when called from the thread's own body (it cannot
    ///         join itself).
    bool stop();
    bool isRunning() const;              ///< \return true between start and stop
    const std::string& getName() const;  ///< \return the name it was given

    static int emptyFun();  ///< the default start and stop callables: \return 0

private:
    GThreadState* m_pState;
};

#endif

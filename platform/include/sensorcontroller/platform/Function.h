#ifndef SENSORCONTROLLER_PLATFORM_FUNCTION_H
#define SENSORCONTROLLER_PLATFORM_FUNCTION_H

/// \file
/// The platform's copyable callables and their reference count.

#include <atomic>

#include "sensorcontroller/platform/PlatformTypes.h"

/// Intrusive reference count shared by the platform's callables.
class SENSOR_PLATFORM_API ref_count {
public:
    ref_count() : m_nCount(1) {}
    virtual ~ref_count() {}
    void addRef() { m_nCount.fetch_add(1, std::memory_order_relaxed); }  ///< one reference more
    /// Drops one reference.
    /// \return true when this was the last reference.
    bool release() { return m_nCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int> m_nCount;
};

/// Holds one reference to a ref_count object and drops it when destroyed.
template <typename T>
class RefCountManager {
public:
    RefCountManager() : m_pObj(nullptr) {}
    explicit RefCountManager(T* p_pObj) : m_pObj(p_pObj) {}  ///< adopts the first reference
    /// Shares the other's object: one reference more.
    RefCountManager(const RefCountManager& other) : m_pObj(other.m_pObj) {
        if (m_pObj) m_pObj->addRef();
    }
    /// Drops this object's reference and shares the other's.
    RefCountManager& operator=(const RefCountManager& other) {
        if (other.m_pObj) other.m_pObj->addRef();
        reset();
        m_pObj = other.m_pObj;
        return *this;
    }
    ~RefCountManager() { reset(); }
    T* get() const { return m_pObj; }  ///< \return the object, or null

private:
    void reset() {
        if (m_pObj && m_pObj->release()) delete m_pObj;
        m_pObj = nullptr;
    }
    T* m_pObj;
};

/// A copyable callable taking no argument: a free function or an object's
/// member bound to that object. An empty one returns R().
template <typename R>
class function {
public:
    function() {}
    /// A free function; empty for null.
    function(R (*p_pFn)()) : m_holder(p_pFn ? new FreeHolder(p_pFn) : nullptr) {}
    /// An object's member, bound to the object.
    template <class T>
    function(T* p_pObj, R (T::*p_pMethod)()) : m_holder(new MemberHolder<T>(p_pObj, p_pMethod)) {}

    /// Calls it.
    /// \return its result; R() when empty.
    R operator()() const { return m_holder.get() ? m_holder.get()->call() : R(); }
    /// \return true when there is nothing to call.
    bool empty() const { return m_holder.get() == nullptr; }

private:
    struct Holder : ref_count {
        virtual R call() = 0;
    };
    struct FreeHolder : Holder {
        explicit FreeHolder(R (*p_pFn)()) : m_pFn(p_pFn) {}
        R call() override { return m_pFn(); }
        R (*m_pFn)();
    };
    template <class T>
    struct MemberHolder : Holder {
        MemberHolder(T* p_pObj, R (T::*p_pMethod)()) : m_pObj(p_pObj), m_pMethod(p_pMethod) {}
        R call() override { return (m_pObj->*m_pMethod)(); }
        T* m_pObj;
        R (T::*m_pMethod)();
    };
    RefCountManager<Holder> m_holder;
};

#endif

// A lazily created, process-wide instance of T, deleted by an exit handler.
#pragma once

#include <cstdlib>

template <class T>
class zmSingleton {
public:
    virtual ~zmSingleton() = default;

    /// Returns the instance, creating it on first use.
    static T* Instance() { return instance_ ? instance_ : Create(); }

    /// Returns the existing instance or builds one and registers Destroy as an exit handler.
    static T* Create()
    {
        if (instance_)
            return instance_;
        instance_ = new T();
        std::atexit(&zmSingleton::Destroy);
        return instance_;
    }

    /// Deletes the instance; does nothing when there is none.
    static void Destroy()
    {
        if (!instance_)
            return;
        T* doomed = instance_;
        instance_ = nullptr;
        delete static_cast<zmSingleton*>(doomed);
    }

private:
    // One pointer per T, shared by every translation unit of a module.
    inline static T* instance_ = nullptr;
};

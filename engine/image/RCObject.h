// Reference-counted bodies shared between copies until one copy changes (copy on write).
#pragma once

#include <cstdint>

// The count starts at 0 and the first RCPtr raises it to 1, so a body must come from new and be
// left to its RCPtr handles to delete.
class RCObject {
public:
    void addReference() { ++m_refCount; }
    // Deletes the object when the last reference goes.
    void removeReference()
    {
        if (--m_refCount == 0)
            delete this;
    }
    void markUnshareable() { m_shareable = false; }
    bool isShareable() const { return m_shareable; }
    bool isShared() const { return m_refCount > 1; }
    int64_t refCount() const { return m_refCount; }

protected:
    RCObject() { }
    // A copy is a fresh body of its own.
    RCObject(const RCObject&) { }
    // The count and the shareable flag belong to this object's own handles, so assignment leaves
    // both alone.
    RCObject& operator=(const RCObject&) { return *this; }
    virtual ~RCObject() = 0;

private:
    int64_t m_refCount = 0;
    bool m_shareable = true;
};

inline RCObject::~RCObject() { }

template <class T>
class RCPtr {
public:
    RCPtr(T* body = nullptr) : m_body(body) { init(); }
    RCPtr(const RCPtr& other) : m_body(other.m_body) { init(); }
    ~RCPtr()
    {
        if (m_body)
            m_body->removeReference();
    }
    RCPtr& operator=(const RCPtr& other)
    {
        if (m_body != other.m_body) {
            T* old = m_body;
            m_body = other.m_body;
            init();
            // Released last, once the new body has its reference: this may delete the old body and
            // whatever it owns.
            if (old)
                old->removeReference();
        }
        return *this;
    }
    T* operator->() const { return m_body; }
    T& operator*() const { return *m_body; }
    T* get() const { return m_body; }

private:
    void init()
    {
        if (!m_body)
            return;
        // An unshareable body is cloned for the new handle; the clone starts from count 0 and is
        // raised to 1 below.
        if (!m_body->isShareable())
            m_body = new T(*m_body);
        m_body->addReference();
    }

    T* m_body;
};

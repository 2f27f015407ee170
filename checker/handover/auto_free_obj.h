#pragma once
// Owners for records that are released by a free function of their own (such as
// FreeCryptData): TAutoFreeObj calls that function through a Deleter when it goes.
#include <utility>

template <typename T>
class TPointer {
public:
    explicit TPointer(T* p = nullptr) : m_p(p) {}
    virtual ~TPointer() = default;
    TPointer(const TPointer&) = delete;
    TPointer& operator=(const TPointer&) = delete;

    // Exchanges the held pointers of two holders.
    virtual void Swap(TPointer& other) { std::swap(m_p, other.m_p); }
    // Forgets the pointer without freeing it.
    virtual T* Detach() { return std::exchange(m_p, nullptr); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

protected:
    T* m_p;
};

class DeleterBase {
public:
    virtual ~DeleterBase() = default;
    virtual void Free(void* object) = 0;
};

// Calls the free function of T on an object.
template <typename T, typename FreeFn = int (*)(T*)>
class Deleter : public DeleterBase {
public:
    explicit Deleter(FreeFn freeFn) : m_freeFn(freeFn) {}
    void Free(void* object) override {
        if (object != nullptr && m_freeFn != nullptr) m_freeFn(static_cast<T*>(object));
    }

private:
    FreeFn m_freeFn;
};

// Owns an object made with new and deletes it.
template <typename T>
class TAutoDelPtr : public TPointer<T> {
public:
    explicit TAutoDelPtr(T* p = nullptr) : TPointer<T>(p) {}
    ~TAutoDelPtr() override { delete this->m_p; }
    // Deletes the object now and forgets it.
    virtual void Reset() { delete this->Detach(); }
};

// Owns a record freed by its free function; the record's own pointers to data it
// does not own are never touched.
template <typename T>
class TAutoFreeObj : public TPointer<T> {
public:
    TAutoFreeObj(T* p, int (*freeFn)(T*)) : TPointer<T>(p), m_deleter(new Deleter<T>(freeFn)) {}
    ~TAutoFreeObj() override { FreeNow(); }

    // Frees the object now through the deleter and forgets it.
    virtual void FreeNow() {
        if (this->m_p != nullptr) m_deleter->Free(this->Detach());
    }
    // Exchanges both the held pointers and the deleters.
    virtual void SwapAll(TAutoFreeObj& other) {
        this->Swap(other);
        m_deleter.Swap(other.m_deleter);
    }

private:
    TAutoDelPtr<DeleterBase> m_deleter;
};

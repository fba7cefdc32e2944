// The pieces every kind of GUI resource shares: one process-wide current
// object of the kind, and the destroy operation of a record that owns
// nothing but itself.
#pragma once

#include <atomic>
#include <cstdlib>

// The current object is read by every drawing thread and replaced by the
// thread that sets up the GUI or displays a component with its own
// resource, so the pointer itself is atomic; the object it names is not
// guarded.
template <typename T> class CurrentResource
{
  public:
    T *Get() const { return m_pObj.load(); }
    // Setting NULL is refused (-1) and changes nothing.
    int Set(T *pObj)
    {
        if (pObj == nullptr)
            return -1;
        m_pObj.store(pObj);
        return 0;
    }

  private:
    std::atomic<T *> m_pObj{nullptr};
};

// -1 NULL pointer, -2 NULL record; else frees the record and clears the
// caller's pointer.
template <typename T> int DestroyPlainRecord(T **ppObj)
{
    if (ppObj == nullptr)
        return -1;
    if (*ppObj == nullptr)
        return -2;
    free(*ppObj);
    *ppObj = nullptr;
    return 0;
}

// Stores a borrowed resource in a component's field: -1 if either is NULL.
template <typename Owner, typename Resource>
int StoreBorrowed(Resource *pResource, Owner *pOwner, Resource *Owner::*pField)
{
    if (pResource == nullptr || pOwner == nullptr)
        return -1;
    pOwner->*pField = pResource;
    return 0;
}

/* Compile-time checks usable from C (user space and kernel) and C++. */
#ifndef SHARED_ASSERT_H
#define SHARED_ASSERT_H

#ifdef __cplusplus
#define SHARED_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define SHARED_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif

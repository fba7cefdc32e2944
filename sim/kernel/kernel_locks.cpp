// The module's mutexes, as host mutexes.
#include "sim/kernel/include/sim_kapi.h"

#include <pthread.h>

extern "C" {

// Maps the module's mutex calls onto pthread mutexes; mutex_init must come first, and the
// interruptible lock simply waits and returns 0.
void mutex_init(struct mutex *lock)
{
	pthread_mutex_init(&lock->lock, nullptr);
}

void mutex_lock(struct mutex *lock)
{
	pthread_mutex_lock(&lock->lock);
}

int mutex_lock_interruptible(struct mutex *lock)
{
	pthread_mutex_lock(&lock->lock);
	return 0;
}

void mutex_unlock(struct mutex *lock)
{
	pthread_mutex_unlock(&lock->lock);
}

} // extern "C"

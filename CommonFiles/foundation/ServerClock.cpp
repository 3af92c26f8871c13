/*
 * Computes the server's time as the local OLE clock shifted by the stored offset.
 */
#include "CommonFiles/foundation/ServerClock.h"

#include "CommonFiles/foundation/OleDate.h"

double ServerClock::now() const {
    return OleDate::addSeconds(OleDate::now(), offset_);
}

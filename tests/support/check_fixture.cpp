// Storage of the check fixture's clock and local address.
#include "tests/support/check_fixture.h"

uint32_t zCheckFixture::sNow = 0;
uint32_t zCheckFixture::sLocalAddress = 0;

// Inside the stand-in: the user's profile directory, where the data-protection key and the
// Startup folder live (TARNWELL_STANDIN_PROFILE, else ~/.config/tarnwell-standin).
#pragma once

#include <string>

namespace standin {

std::string profileDirectory();

}  // namespace standin

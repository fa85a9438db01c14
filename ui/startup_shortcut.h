// Tarnwell's shortcut in the user's Startup folder, which starts it when the user signs in:
// the same "Tarnwell.lnk" the installer's "Start Tarnwell when I sign in" makes.
#pragma once

// Whether the Startup folder holds a shortcut of that name that the shell can read.
bool startsAtSignIn();
// Makes the shortcut to this program (its folder as the working folder) or removes it; a
// shortcut already there is left as it is. True when the folder then is as asked.
bool setStartsAtSignIn(bool on);

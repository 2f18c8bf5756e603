#pragma once

#include <string>

namespace valdex {

// What the first-start box tells: the working folder and why its valdex4.ini could not be read,
// and the installation's example valdex4.ini.
struct FirstStartFacts {
    std::string folder;
    std::string reason;
    std::string examplePath;
    bool exampleFound = false;
    // valdex4.ini is not there at all; one that is there but cannot be read is never replaced.
    bool configMissing = false;
};

// The box of a window's first start: the design's "Error Reading valdex4.ini", with the folder,
// the system's reason and the way on below it. When valdex4.ini is missing and the example is
// there, it offers to create valdex4.ini from the example; true when the operator chooses that.
// Otherwise it says what stands in the way and offers only to quit.
bool AskToCreateFromExample(const FirstStartFacts& facts);

} // namespace valdex

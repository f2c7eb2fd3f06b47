// What went wrong in a stage of the front end, host-free: a kind that each
// front maps to its own error (an identifier in Octave and MATLAB, an
// exception class in Python, an exit status in the CLI), the subject (the
// option, file or image at fault, as the caller named it) and a message that
// a person can act on. No stage throws across the core's boundary.
#pragma once

#include <string>
#include <utility>

namespace tavrin {

enum class FaultKind {
    None,
    BadOption,       // an option out of range or of the wrong kind
    UnknownOption,   // an option name that no option has
    BadInput,        // the images are not given in a form the front end takes
    NoImages,        // no image given, or a folder without image files
    UnreadableFile,  // a file or folder missing, unreadable, or not an image
    BadImage,        // an image that cannot be used (size, channels, values)
    CannotWrite,     // a file that cannot be made or written (folder, permissions, disk full)
    OutOfMemory,     // work memory that cannot be had
    Cancelled,       // the caller asked to stop (Ctrl-C)
    BadTemplate,     // a template file or object that is not a template of this format and version
    OutOfRange,      // a parameter of the learning core outside its range
    NotFinite,       // a real parameter of the learning core that is NaN or infinite
};

struct Fault {
    FaultKind kind = FaultKind::None;
    std::string subject;
    std::string message;

    explicit operator bool() const { return kind != FaultKind::None; }
};

// A fault of the given kind, or no fault for FaultKind::None.
inline Fault makeFault(FaultKind kind, std::string subject, std::string message) {
    return Fault{kind, std::move(subject), std::move(message)};
}

}  // namespace tavrin

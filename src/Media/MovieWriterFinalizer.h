// Turns a fragmented QuickTime movie into a regular one in place, without moving any media: one complete
// movie box is appended that indexes every sample where it already lies, then the first movie box and
// every fragment box become free space. A crash at any moment leaves a file that plays to its last
// whole fragment.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The moments between the steps of finalising; each step is durable on disk before the next begins.
enum class FinalizeStep {
    MovieBoxAppended, // the complete movie box is at the end; readers still take the first one and the fragments
    OldIndexHidden,   // the first movie box and the fragments lie inside free space: readers take the new box
    FragmentsFreed,   // the file is a regular movie
};

struct FinalizedMovie {
    bool movieBoxFound = false; // the file holds a movie box (it may still be one we cannot read)
    bool hasMovie = false;      // a movie box and whole fragments reached the file, and they are counted
    // The file could not be read back (the disk failed, or it holds what our writer never writes): nothing
    // is known of what it holds, and it is left as it was.
    bool unreadable = false;
    bool regular = false;  // the complete movie box was written and the fragments freed
    int64_t videoSamples = 0;
    int64_t videoDuration = 0; // in videoTimeScale
    int64_t videoTimeScale = 0;
    int64_t bytesAppended = 0;
    QString error; // why the file could not be made regular (then it stays fragmented, or unreadable)
};

// Works on an open read-write descriptor, never a name: the file may have been renamed. A tail that is not
// a whole box (a fragment cut short by a crash or a full disk) is cut off first. Samples count only where
// their bytes lie wholly inside a media box that reached the file whole; a file without one whole video
// sample has no movie (hasMovie false, and not unreadable). timecodeFlags are written
// into the timecode sample description of the new movie box. The hook, when set, runs after each step
// (tests stop the process there). Blocks on the disk; writer thread.
FinalizedMovie finalizeFragmentedMovie(int fd, uint32_t timecodeFlags,
                                       const std::function<void(FinalizeStep)>& hook = {});

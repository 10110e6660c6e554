#pragma once

class QResource;

// Lets go of this process's own pages of a resource stored in the program, once they have been
// read: the page cache keeps them for the program's file, and whoever reads them again has them
// mapped back. Nothing for a compressed resource, whose bytes are never read in place.
void releaseResourcePages(const QResource& resource);

#pragma once

// Thin layer over the few operating-system calls the program makes.
namespace platform {

// Gives the process its own taskbar identity ("myappid") on Windows so that
// the window's icon shows on the taskbar; does nothing elsewhere. The result
// of the Windows call is ignored.
void set_taskbar_identity();

// Sets the C library's heap up for bulk work: a count makes and frees tens of
// megabytes of tables, rows and buffers, and on Linux every fresh 4 KiB page
// it touches costs a page fault, which on virtual machines costs more than
// the work done in the page. With glibc this lets blocks of up to 32 MiB come
// from the main heap instead of mappings of their own, grows the heap in
// 64 MiB steps, keeps up to 64 MiB of freed memory for the next allocations,
// and marks the first step for transparent huge pages (one fault per 2 MiB),
// letting the blocks made from then on start on a 2 MiB boundary. Memory not
// touched costs nothing. Call it first thing in main, before any thread starts. Elsewhere,
// and under AddressSanitizer, it does nothing.
void prepare_heap();

// For a thread that allocates much: marks the heap that the C library gives
// this thread for transparent huge pages, as prepare_heap() does for the
// main heap. Call it first thing on the thread.
void prepare_thread_heap();

} // namespace platform

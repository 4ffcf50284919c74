/*
 * Turns one list of function names into a class whose data members are pointers to those FFmpeg
 * functions. A caller first gets the table from load(), checks it for null and then calls through
 * its members, while code that must not trigger loading asks loaded() instead. Both return a
 * pointer to const, so callers share the table without being able to reassign its entries through
 * it. The FFmpeg headers supply the types, constants and prototypes at compile time, and they sit
 * inside extern "C" so that the declarations, and the pointer types derived from them, have C
 * linkage.
 */
#pragma once
// Any thread. FFmpeg's libraries, opened on first use instead of at start: with the hundred-odd libraries
// they pull in, loading them took longer than drawing the whole first window. Every call the decoder
// makes into FFmpeg goes through this table.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QString>

// Applies X once to each bare function name; whoever uses the list defines X first. A name must be
// declared as a function by the headers above, because the member's type is taken from that
// declaration. To call another FFmpeg function through the table, add it here. Listing a name
// twice would declare the same member twice and fail to compile. Each line but the last ends in a
// backslash that continues the macro, so an entry added at the bottom needs one put on the line
// before it.
#define QUAVORA_FFMPEG_FUNCTIONS(X)                                                                                    \
    X(av_channel_layout_check)                                                                                         \
    X(av_channel_layout_copy)                                                                                          \
    X(av_channel_layout_default)                                                                                       \
    X(av_channel_layout_uninit)                                                                                        \
    X(av_find_best_stream)                                                                                             \
    X(av_find_input_format)                                                                                            \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_unref)                                                                                                  \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_get_bytes_per_sample)                                                                                         \
    X(av_log_format_line2)                                                                                             \
    X(av_log_set_callback)                                                                                             \
    X(av_malloc)                                                                                                       \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_read_frame)                                                                                                   \
    X(av_rescale_q)                                                                                                    \
    X(av_rescale_q_rnd)                                                                                                \
    X(av_sample_fmt_is_planar)                                                                                         \
    X(av_seek_frame)                                                                                                   \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_open_input)                                                                                             \
    X(avformat_seek_file)                                                                                              \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)                                                                                               \
    X(avio_feof)                                                                                                       \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)                                                                                                        \
    X(swr_set_matrix)

// Members carry the exact names of the functions, so a call looks like the ordinary one with the
// table in front: ff->av_frame_alloc(). Since they are plain pointers, not wrappers, arguments,
// results, error codes and ownership rules are those of FFmpeg itself.
class Ffmpeg {
public:
    // The table, loading the libraries on the first call (later calls wait for that one); null when they
    // could not be opened, with the reason in loadError().
    static const Ffmpeg *load();
    // The table once some call of load() has succeeded, otherwise null; never loads.
    static const Ffmpeg *loaded();
    static QString loadError();

// Inside the class the plain name means the member, so the leading :: is needed to reach the
// global declaration. For av_free this gives void (*av_free)(void *) = nullptr. The compiler
// therefore checks calls against the headers, yet decltype does not evaluate its operand, so
// naming a function here creates no link-time reference to it.
#define QUAVORA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    // One member per list entry, in list order, null until it is filled in; calling through a null
    // entry is undefined. The helper macro goes away right after, but the list stays defined for
    // files that include this header, so the same names can be walked again with a different X.
    QUAVORA_FFMPEG_FUNCTIONS(QUAVORA_FFMPEG_MEMBER)
#undef QUAVORA_FFMPEG_MEMBER

private:
    // Private so that code outside the class cannot default-construct a table full of null
    // pointers; it has to ask load() or loaded().
    Ffmpeg() = default;
};

#include "platform/avi/paletteindex.h"

#include "platform/avi/inputfile.h"

#include <algorithm>
#include <cstring>

namespace platform::avi {

PaletteIndex::PaletteIndex(Palette initial)
{
    initial.resize(256, 0xFF000000u);
    m_palettes.emplace(0, std::move(initial));
}

void PaletteIndex::addChange(std::int64_t position, Palette palette)
{
    palette.resize(256, 0xFF000000u);
    m_palettes[std::max<std::int64_t>(position, 0)] = std::move(palette);
}

const Palette& PaletteIndex::at(std::int64_t position) const
{
    auto next = m_palettes.upper_bound(position);
    if (next == m_palettes.begin())
        return next->second;
    return std::prev(next)->second;
}

namespace {

// Each change costs a whole 1 KiB table here, while a file can describe one in 16 bytes: a damaged
// or hostile file full of palette changes must not cost sixty times its size in memory. 65536
// changes (64 MiB) is a new palette on every frame of 36 minutes at 30 frames a second; changes
// beyond it are not remembered, so after a seek such frames show the last palette that was.
constexpr std::size_t kMaxPaletteChanges = 65536;

} // namespace

PaletteIndex PaletteIndex::scan(const std::string& path, int streamIndex, Palette initial)
{
    PaletteIndex index(std::move(initial));
    InputContextPtr context = openInputFile(path, "avi");
    if (context == nullptr)
        return index;
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context->nb_streams)
        return index;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr)
        return index;
    std::int64_t nextPosition = 0;
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            const std::int64_t position = packet->pts != AV_NOPTS_VALUE   ? packet->pts
                                          : packet->dts != AV_NOPTS_VALUE ? packet->dts
                                                                          : nextPosition;
            std::size_t size = 0;
            const std::uint8_t* data = av_packet_get_side_data(packet.get(), AV_PKT_DATA_PALETTE, &size);
            // The demuxer also puts the format's own palette on the first packet: only a
            // different one is a change.
            if (data != nullptr && position > 0 && index.changeCount() < kMaxPaletteChanges) {
                Palette palette = paletteFromSideData(data, size, index.at(position));
                if (palette != index.at(position))
                    index.addChange(position, std::move(palette));
            }
            nextPosition = position + 1;
        }
        av_packet_unref(packet.get());
    }
    return index;
}

Palette paletteFromSideData(const std::uint8_t* data, std::size_t size, const Palette& previous)
{
    Palette palette = previous;
    palette.resize(256, 0xFF000000u);
    const std::size_t entries = std::min<std::size_t>(size / 4, 256);
    std::memcpy(palette.data(), data, entries * 4);
    // Alpha means nothing in a DIB colour table; a fixed value keeps comparisons honest.
    for (std::size_t i = 0; i < entries; ++i)
        palette[i] |= 0xFF000000u;
    return palette;
}

} // namespace platform::avi

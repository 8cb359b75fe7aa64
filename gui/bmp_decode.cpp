/*
 * Turns the bytes of an uncompressed Windows bitmap into top-down 0x00RRGGBB pixels. The file
 * loader checks that the path is a regular file, gathers its bytes under a size cap and hands them
 * to the decoder, which can also be called directly on memory. The decoder checks signature,
 * headers, palette or colour masks, and then the extent of the pixel data, and only after that
 * allocates the image and converts it row by row. Each later read relies on the size checks before
 * it, so their order matters. A failure goes through one helper that records the reason.
 */
#include "gui/bmp_decode.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

namespace sonivex {

namespace {

int descriptorOf(std::FILE* file) {
#ifdef _WIN32
    return _fileno(file);
#else
    return fileno(file);
#endif
}

// Assembled byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters.
std::uint32_t u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Passes through 32 bits to recover the sign, then widens, so the caller can negate any height.
std::int64_t s32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// BITMAPV2INFOHEADER and later carry the three colour masks themselves.
constexpr std::uint32_t kInfoWithMasksBytes = 52;

// Lets a caller reject and give the reason in one return statement; problem may be null.
bool fail(BmpProblem* problem, BmpProblem why) {
    if (problem != nullptr) *problem = why;
    return false;
}

// One colour of a 16- or 32-bit pixel: where its bits are and how many.
struct Channel {
    // The defaults describe no field at all and must not reach eightBits(), where zero bits would
    // keep its loop from ending. After from() succeeds, bits is 1 to 32.
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Contiguous, non-empty and inside the pixel's bits.
    static bool from(std::uint32_t mask, std::uint32_t bitCount, Channel& out) {
        // An empty mask has to go first, since the search for its lowest set bit would never end.
        // The bitCount test avoids shifting a 32-bit value by 32, which is undefined.
        if (mask == 0 || (bitCount < 32 && (mask >> bitCount) != 0)) return false;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        const std::uint32_t run = mask >> shift;
        // Adding one to an unbroken run of ones clears them all: 0x07E0 gives run 0x3F, and 0x3F &
        // 0x40 is 0. A run of 0x5 gives 0x5 & 0x6 = 4 and is refused. A full 32-bit run wraps to 0
        // and passes.
        if ((run & (run + 1)) != 0) return false;  // a gap in the mask
        int bits = 0;
        while (bits < 32 && ((run >> bits) & 1u) != 0) ++bits;
        out = {mask, shift, bits};
        return true;
    }

    // To eight bits: the top eight of a wider field; a narrower one repeats
    // its bits into the low ones, as Windows shows 5 bits (0x1F is 0xFF).
    std::uint32_t eightBits(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return v >> (bits - 8);
        std::uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | v;
        // The loop has filled a whole number of copies, at least eight bits, and the surplus low
        // bits are dropped here. With 5 bits, v = 0x10 is repeated to the ten bits 0x210; 12 / 5 *
        // 5 - 8 is 2, and 0x210 >> 2 gives 0x84.
        return (out >> ((8 + bits - 1) / bits * bits - 8)) & 0xFFu;
    }
};

}  // namespace

const char* bmpProblemText(BmpProblem problem) {
    switch (problem) {
    case BmpProblem::kNone: return "it could be read";
    case BmpProblem::kNoFile: return "the file cannot be opened";
    case BmpProblem::kTooLarge: return "the picture is too large";
    case BmpProblem::kNotABitmap: return "it is not a Windows bitmap (BMP) file";
    case BmpProblem::kUnsupported:
        return "it is a kind of bitmap skins cannot be; save it as an uncompressed BMP of 8, 16, 24 or 32 bits";
    case BmpProblem::kDamaged: return "the file is damaged or cut short";
    }
    // Reached only by a value outside the enumeration; without a default label a compiler can warn
    // when a new problem has no text.
    return "it cannot be read";
}

bool decodeBmp(const std::uint8_t* data, std::size_t size, RgbImage& out, BmpProblem* problem) {
    if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M') return fail(problem, BmpProblem::kNotABitmap);
    // From here on the 54 bytes of both fixed headers are present, which covers every header field
    // read below.
    if (size < kFileHeaderBytes + kInfoHeaderBytes) return fail(problem, BmpProblem::kDamaged);
    const std::uint64_t pixelOffset = u32(data + 10);

    const std::uint8_t* info = data + kFileHeaderBytes;
    const std::uint64_t infoBytes = u32(info);
    // BITMAPINFOHEADER and its later extensions; the old core header and
    // anything that runs past the file are not skins.
    if (infoBytes < kInfoHeaderBytes) return fail(problem, infoBytes == 12 ? BmpProblem::kUnsupported : BmpProblem::kNotABitmap);
    // infoBytes is held in 64 bits, so a huge header size cannot wrap the sum and slip past.
    if (kFileHeaderBytes + infoBytes > size) return fail(problem, BmpProblem::kDamaged);
    const std::int64_t width = s32(info + 4);
    std::int64_t height = s32(info + 8);
    const std::uint32_t planes = u16(info + 12);
    const std::uint32_t bitCount = u16(info + 14);
    const std::uint32_t compression = u32(info + 16);
    std::uint64_t colorsUsed = u32(info + 32);

    if (planes != 1) return fail(problem, BmpProblem::kNotABitmap);
    // Masks count only for 16 and 32 bits; the same compression value with another depth is
    // refused as unsupported.
    const bool masked = compression == kBiBitfields && (bitCount == 16 || bitCount == 32);
    if (compression != kBiRgb && !masked) return fail(problem, BmpProblem::kUnsupported);
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return fail(problem, bitCount == 1 || bitCount == 4 ? BmpProblem::kUnsupported : BmpProblem::kNotABitmap);
    const bool topDown = height < 0;
    if (topDown) height = -height;  // 64-bit: INT32_MIN negates safely
    if (width <= 0 || height <= 0) return fail(problem, BmpProblem::kNotABitmap);
    // With both sides at most 8192, the stride and pixel-count products below stay small, and the
    // casts to int lose nothing.
    if (width > kMaxBmpSide || height > kMaxBmpSide) return fail(problem, BmpProblem::kTooLarge);

    std::uint32_t palette[256] = {};
    if (bitCount == 8) {
        // Zero in the header means the full table for this depth.
        if (colorsUsed == 0) colorsUsed = 256;
        if (colorsUsed > 256) return fail(problem, BmpProblem::kDamaged);
        const std::uint64_t paletteOffset = kFileHeaderBytes + infoBytes;
        if (paletteOffset + colorsUsed * 4 > size) return fail(problem, BmpProblem::kDamaged);
        for (std::uint64_t i = 0; i < colorsUsed; ++i) {
            const std::uint8_t* q = data + paletteOffset + i * 4;  // blue, green, red, unused
            palette[i] = (static_cast<std::uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
        }
        // Indices past the palette's used entries show black.
    }

    // 16 and 32 bits: red, green, blue from the masks; without BI_BITFIELDS
    // the fixed ones (5-5-5, and 8-8-8 with the top byte unused).
    Channel red, green, blue;
    if (bitCount == 16 || bitCount == 32) {
        std::uint32_t masks[3] = {0x7C00u, 0x03E0u, 0x001Fu};
        if (bitCount == 32) {
            masks[0] = 0x00FF0000u;
            masks[1] = 0x0000FF00u;
            masks[2] = 0x000000FFu;
        }
        if (masked) {
            // In the longer headers, or as three values right after the short one.
            const std::uint64_t at = infoBytes >= kInfoWithMasksBytes ? kFileHeaderBytes + kInfoHeaderBytes
                                                                      : kFileHeaderBytes + infoBytes;
            // Matters for masks after a short header, which the header size check did not cover.
            if (at + 12 > size) return fail(problem, BmpProblem::kDamaged);
            for (int i = 0; i < 3; ++i) masks[i] = u32(data + at + 4u * static_cast<unsigned>(i));
        }
        if (!Channel::from(masks[0], bitCount, red) || !Channel::from(masks[1], bitCount, green) ||
            !Channel::from(masks[2], bitCount, blue) || (masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 ||
            (masks[1] & masks[2]) != 0)
            return fail(problem, BmpProblem::kDamaged);
    }

    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12
    // bytes for 9 used.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    // The offset is compared first so the subtraction cannot wrap. The last row's padding must be
    // present too.
    if (pixelOffset > size || stride * h > size - pixelOffset) return fail(problem, BmpProblem::kDamaged);

    RgbImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(w * h);
    for (std::uint64_t row = 0; row < h; ++row) {
        // A positive height stores the bottom row first: with h = 3, output row 0 comes from file
        // row 2.
        const std::uint64_t fileRow = topDown ? row : h - 1 - row;
        const std::uint8_t* src = data + pixelOffset + fileRow * stride;
        std::uint32_t* dst = image.pixels.data() + row * w;
        if (bitCount == 8) {
            for (std::uint64_t x = 0; x < w; ++x) dst[x] = palette[src[x]];
        } else if (bitCount == 24) {
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint8_t* q = src + x * 3;
                dst[x] = (static_cast<std::uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
            }
        } else {
            const std::uint64_t bytes = bitCount / 8;
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint8_t* q = src + x * bytes;
                const std::uint32_t pixel = bitCount == 16 ? u16(q) : u32(q);
                dst[x] = (red.eightBits(pixel) << 16) | (green.eightBits(pixel) << 8) | blue.eightBits(pixel);
            }
        }
    }
    // The result is built in a local image, so out changes only once nothing can fail any more.
    out = std::move(image);
    if (problem != nullptr) *problem = BmpProblem::kNone;
    return true;
}

bool loadBmpFile(const char* path, RgbImage& out, BmpProblem* problem) {
    if (path == nullptr) return fail(problem, BmpProblem::kNoFile);
    // A device or a pipe could block the reader for good; only regular files
    // are skins. Checked again on the open file, which is what is read.
    struct stat named {};
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return fail(problem, BmpProblem::kNoFile);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return fail(problem, BmpProblem::kNoFile);
    struct stat opened {};
    // The path may name something else by now than at the first check.
    if (fstat(descriptorOf(file), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        std::fclose(file);
        return fail(problem, BmpProblem::kNoFile);
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    BmpProblem readProblem = BmpProblem::kNone;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        // Zero means end of file or an error, told apart by ferror; a short but non-empty read
        // just continues the loop.
        if (n == 0) {
            if (std::ferror(file) != 0) readProblem = BmpProblem::kNoFile;
            break;
        }
        // Tested before appending, so the buffer never exceeds the limit; a file of exactly that
        // size is accepted.
        if (bytes.size() + n > kMaxBmpFileBytes) {
            readProblem = BmpProblem::kTooLarge;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);
    if (readProblem != BmpProblem::kNone) return fail(problem, readProblem);
    // An empty file arrives with size 0 and is reported as not a bitmap.
    return decodeBmp(bytes.data(), bytes.size(), out, problem);
}

}  // namespace sonivex

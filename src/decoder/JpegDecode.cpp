#include "decoder/JpegDecode.h"

#include "picture/DecodeWire.h"

#include <QImageReader>
#include <QtMath>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
// jerror.h lists libjpeg's message codes: its warnings come by code.
#include <jerror.h>

namespace skyvane::decoder {

namespace {

// What the source gives once the picture's bytes are all read: an end-of-image marker, as libjpeg
// asks of a source. No warning: libjpeg reads ahead of what it decodes, so reaching the end says
// nothing of whether data was missing; its Huffman decoder says that when it needs the bits, and
// for arithmetic coding the source itself judges it from the scan's rows (fillInputBuffer).
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct ErrorManager : jpeg_error_mgr {
    std::jmp_buf jump;
};

// One decode: libjpeg's state and what the decoding found. On the heap, and reached by its address
// from libjpeg's callbacks, so that nothing of it lives in a register across a longjmp.
struct Decoding {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    // The source gave all it had: an error from here on is the picture's bytes ending.
    bool sourceEnded = false;
    // By component index: every one a scan covered.
    quint32 coveredComponents = 0;
    // What showed that rows or bands got no data, the first time it did; empty while none did.
    QString missing;
    QImage image;
    // Its colour profile, whole, and whether any segment carries part of one.
    QByteArray profile;
    bool profileMarked = false;
};

Decoding& decodingOf(j_common_ptr common) {
    return *static_cast<Decoding*>(common->client_data);
}

// ---- Source: the picture's bytes, all at once

void initSource(j_decompress_ptr) {}

void dataMissing(Decoding& decoding, const char* how, JDIMENSION row);

boolean fillInputBuffer(j_decompress_ptr info) {
    Decoding& decoding = decodingOf(reinterpret_cast<j_common_ptr>(info));
    // Arithmetic coding reads zeros past its data without a word, legally: its encoder leaves out
    // the zero bytes that end the data, and where blocks are all alike (a band of coefficients
    // nearly all zero, a plain border) they code whole rows. So the marker after the data says
    // nothing, and a cut whose end marker was put back reads as a whole picture whose last rows are
    // flat. What does tell a cut is the bytes themselves running out while the scan still had MCU
    // rows before its last one: the scan's MCU rows are counted from 0 up to total_iMCU_rows, and
    // they are at total_iMCU_rows between scans.
    if (!decoding.sourceEnded && info->arith_code && info->input_iMCU_row + 1 < info->total_iMCU_rows)
        dataMissing(decoding, "ends", info->input_iMCU_row);
    decoding.sourceEnded = true;
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    if (size_t(count) > source.bytes_in_buffer) {
        (void)fillInputBuffer(info);
        return;
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// ---- What the decoding finds

QString scanDescribed(const jpeg_decompress_struct& info) {
    QStringList components;
    for (int i = 0; i < info.comps_in_scan; ++i)
        components.append(QString::number(info.cur_comp_info[i]->component_id));
    QString scan =
        QStringLiteral("scan %1 (component %2").arg(info.input_scan_number).arg(components.join(u','));
    if (info.progressive_mode)
        scan += QStringLiteral(", coefficients %1-%2, bits %3 to %4")
                    .arg(info.Ss)
                    .arg(info.Se)
                    .arg(info.Ah)
                    .arg(info.Al);
    return scan + u')';
}

void noteScan(Decoding& decoding) {
    const jpeg_decompress_struct& info = decoding.info;
    for (int i = 0; i < info.comps_in_scan; ++i)
        decoding.coveredComponents |= 1u << (info.cur_comp_info[i]->component_index & 31);
}

// The current scan's data ended, or broke off, before `row` of its MCU rows (from 0).
void dataMissing(Decoding& decoding, const char* how, JDIMENSION row) {
    const jpeg_decompress_struct& info = decoding.info;
    // A refinement scan only brings bits of coefficients an earlier scan gave: blocks it did not
    // reach are a bit less precise, none is without data.
    if (info.progressive_mode && info.Ah != 0)
        return;
    if (!decoding.missing.isEmpty())
        return;
    decoding.missing = QStringLiteral("%1 %2 at MCU row %3 of %4")
                           .arg(scanDescribed(info), QLatin1String(how))
                           .arg(qulonglong(row) + 1)
                           .arg(info.total_iMCU_rows);
}

[[noreturn]] void exitOnError(j_common_ptr common) {
    std::longjmp(static_cast<ErrorManager*>(common->err)->jump, 1);
}

// Every warning, by its code: libjpeg's own emit_message passes on only the first.
void heard(j_common_ptr common, int level) {
    if (level >= 0) // tracing
        return;
    ++common->err->num_warnings;
    Decoding& decoding = decodingOf(common);
    switch (common->err->msg_code) {
    case JWRN_HIT_MARKER: // the entropy decoder needed bits past the scan's data
        dataMissing(decoding, "ends", decoding.info.input_iMCU_row);
        break;
    case JWRN_MUST_RESYNC: // a restart marker is not there: its interval's data is not either
        dataMissing(decoding, "lacks a restart marker", decoding.info.input_iMCU_row);
        break;
    case JWRN_ARITH_BAD_CODE: // the arithmetic decoder gives up the rest of the scan
        dataMissing(decoding, "breaks off", decoding.info.input_iMCU_row);
        break;
    default: // stray bytes between segments (JWRN_EXTRANEOUS_DATA) and the like: passed over
        break;
    }
}

void silent(j_common_ptr) {}

// Called for every MCU row while libjpeg reads the scans of a multi-scan picture, and for every
// call that reads rows of a one-pass one.
void progressed(j_common_ptr common) {
    noteScan(decodingOf(common));
}

// ---- EXIF orientation, read as Qt's reader reads it: the APP1 segments one after another, an
// EXIF header at their start, the first orientation entry of its directories.

class ExifReader {
public:
    explicit ExifReader(const QByteArray& bytes) : bytes_(bytes) {}

    bool atEnd() const { return at_ >= bytes_.size(); }
    qint64 at() const { return at_; }
    bool skip(qint64 count) {
        if (count < 0 || count > bytes_.size() - at_)
            return false;
        at_ += count;
        return true;
    }
    quint16 u16() {
        const quint16 a = byte();
        const quint16 b = byte();
        return little ? quint16(b << 8 | a) : quint16(a << 8 | b);
    }
    quint32 u32() {
        const quint32 a = u16();
        const quint32 b = u16();
        return little ? b << 16 | a : a << 16 | b;
    }

    bool little = false;

private:
    quint8 byte() { return at_ < bytes_.size() ? quint8(bytes_.at(at_++)) : 0; }

    const QByteArray& bytes_;
    qint64 at_ = 0;
};

// The EXIF orientation, 1 to 8; 0 when there is none or it cannot be read.
int exifOrientation(jpeg_saved_marker_ptr markers) {
    QByteArray exif;
    for (jpeg_saved_marker_ptr marker = markers; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1)
            exif.append(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length));
    if (!exif.startsWith(QByteArray("Exif\0\0", 6)))
        return 0;
    ExifReader reader(exif);
    reader.skip(6);
    const qint64 headerStart = reader.at();
    const quint16 order = reader.u16();
    if (order != 0x4949 && order != 0x4D4D)
        return 0;
    reader.little = order == 0x4949;
    if (reader.u16() != 0x2A)
        return 0;
    quint32 offset = reader.u32();
    // Directories are followed in order; each may only lie after the one before.
    while (!reader.atEnd()) {
        if (!reader.skip(qint64(offset) - (reader.at() - headerStart)))
            return 0;
        for (quint16 entries = reader.u16(); entries > 0; --entries) {
            const quint16 tag = reader.u16();
            const quint16 type = reader.u16();
            const quint32 count = reader.u32();
            const quint16 value = reader.u16();
            (void)reader.u16();
            if (tag == 0x0112)
                return count == 1 && type == 3 && value >= 1 && value <= 8 ? value : 0;
        }
        offset = reader.u32();
        if (offset == 0)
            break;
    }
    return 0;
}

QImageIOHandler::Transformations transformationOf(int orientation) {
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

// The colour profile its APP2 segments carry, put together by libjpeg from their sequence numbers.
// A profile whose segments do not make a whole one is marked but not read.
void readProfile(Decoding& decoding) {
    static constexpr char kSignature[] = "ICC_PROFILE";
    for (jpeg_saved_marker_ptr marker = decoding.info.marker_list; marker; marker = marker->next)
        decoding.profileMarked =
            decoding.profileMarked ||
            (marker->marker == JPEG_APP0 + 2 && marker->data_length >= sizeof kSignature &&
             std::memcmp(marker->data, kSignature, sizeof kSignature) == 0);
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (!decoding.profileMarked || !jpeg_read_icc_profile(&decoding.info, &profile, &length))
        return;
    const std::unique_ptr<JOCTET, decltype(&std::free)> owned(profile, &std::free);
    decoding.profile = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
}

// What the whole input says is missing once libjpeg has read it all: a band of coefficients of a
// progressive picture that no scan began, or a component no scan covered.
// libjpeg writes, and the standard allows, a progressive picture of its DC coefficients alone: one
// that brought every component's DC to its last bit and sent no AC band at all is whole.
QString bandsMissing(const Decoding& decoding) {
    const jpeg_decompress_struct& info = decoding.info;
    if (info.progressive_mode && info.coef_bits) {
        bool dcOnly = true;
        for (int c = 0; c < info.num_components && dcOnly; ++c) {
            const int* bits = info.coef_bits[c];
            dcOnly =
                bits[0] == 0 && std::all_of(bits + 1, bits + DCTSIZE2, [](int bit) { return bit == -1; });
        }
        if (dcOnly)
            return {};
    }
    for (int c = 0; c < info.num_components; ++c) {
        const int id = info.comp_info[c].component_id;
        if (!info.progressive_mode || !info.coef_bits) {
            if (!(decoding.coveredComponents & (1u << (c & 31))))
                return QStringLiteral("component %1 in no scan").arg(id);
            continue;
        }
        const int* bits = info.coef_bits[c];
        const int* first = std::find(bits, bits + DCTSIZE2, -1);
        if (first == bits + DCTSIZE2)
            continue;
        const int* last = std::find_if(first, bits + DCTSIZE2, [](int bit) { return bit != -1; });
        return QStringLiteral("coefficients %1-%2 of component %3 never sent")
            .arg(first - bits)
            .arg(last - bits - 1)
            .arg(id);
    }
    return {};
}

// One decode of `bytes`. `endedInTables` tells of a progressive picture whose bytes end inside the
// segments before a later scan, with every scan before them whole.
JpegDecoded decodeOnce(const QByteArray& bytes, int limit, bool roundToNearest, bool& endedInTables) {
    JpegDecoded decoded;
    const auto decoding = std::make_unique<Decoding>();
    jpeg_decompress_struct& info = decoding->info;
    info.err = jpeg_std_error(&decoding->errors);
    decoding->errors.error_exit = exitOnError;
    decoding->errors.emit_message = heard;
    decoding->errors.output_message = silent;
    // Nothing that has to be destroyed is made from here on but in `decoding` or in the calls it
    // makes: a longjmp would pass over it.
    if (setjmp(decoding->errors.jump)) {
        char message[JMSG_LENGTH_MAX];
        (*decoding->errors.format_message)(reinterpret_cast<j_common_ptr>(&info), message);
        // An error once the bytes ran out is the bytes ending inside a segment or a scan.
        // Memory the decoder's limit refused is not the picture's fault: it may be given more.
        if (decoding->sourceEnded && decoding->errors.msg_code != JERR_OUT_OF_MEMORY) {
            endedInTables =
                decoding->missing.isEmpty() && info.progressive_mode && info.input_scan_number > 1;
            decoded.cut = true;
            decoded.reason =
                decoding->missing.isEmpty()
                    ? QStringLiteral("its bytes end where libjpeg needs more: %1").arg(QLatin1String(message))
                    : decoding->missing;
        } else {
            decoded.reason = QStringLiteral("libjpeg: %1").arg(QLatin1String(message));
        }
        jpeg_destroy_decompress(&info);
        decoded.image = QImage();
        return decoded;
    }
    jpeg_create_decompress(&info);
    info.client_data = decoding.get();
    decoding->source.init_source = initSource;
    decoding->source.fill_input_buffer = fillInputBuffer;
    decoding->source.skip_input_data = skipInputData;
    decoding->source.resync_to_restart = jpeg_resync_to_restart;
    decoding->source.term_source = termSource;
    decoding->source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.constData());
    decoding->source.bytes_in_buffer = size_t(bytes.size());
    info.src = &decoding->source;
    decoding->progress.progress_monitor = progressed;
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    (void)jpeg_read_header(&info, TRUE);
    readProfile(*decoding);
    decoded.size = QSize(int(info.image_width), int(info.image_height));
    decoded.transformation = transformationOf(exifOrientation(info.marker_list));

    std::int64_t targetWidth = info.image_width;
    std::int64_t targetHeight = info.image_height;
    decodewire::fitWithin(targetWidth, targetHeight, limit, roundToNearest);
    const QSize target{int(targetWidth), int(targetHeight)};
    // As Qt's reader chooses the step for a scaled size.
    if (target != decoded.size && !target.isEmpty()) {
        const double factor =
            std::min(double(info.image_width) / target.width(), double(info.image_height) / target.height());
        info.scale_num = unsigned(std::clamp(qCeil(8 / factor), 1, 8));
        info.scale_denom = 8;
    }
    QImage::Format format = QImage::Format_RGB32;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (info.num_components == 1) {
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (info.num_components == 4 && cmyk) {
        info.out_color_space = JCS_CMYK;
    } else if (info.num_components == 3 &&
               (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        // Straight into QImage's RGB32: libjpeg sets the fourth byte to 0xFF.
        info.out_color_space = JCS_EXT_BGRX;
    } else {
        decoded.reason = QStringLiteral("its colour (%1 components, libjpeg's colour space %2) is none Qt's "
                                        "reader decodes either")
                             .arg(info.num_components)
                             .arg(int(info.jpeg_color_space));
        jpeg_destroy_decompress(&info);
        return decoded;
    }
    jpeg_calc_output_dimensions(&info);
    // As Qt's reader allocates its image: no larger than the process-wide allocation limit.
    const qint64 imageBytes =
        qint64(info.output_width) * info.output_height * (format == QImage::Format_RGB32 ? 4 : 1);
    if (QImageReader::allocationLimit() > 0 && imageBytes > qint64(QImageReader::allocationLimit()) << 20) {
        decoded.reason = QStringLiteral("its %1 bytes of pixels pass the allocation limit of %2 MiB")
                             .arg(imageBytes)
                             .arg(QImageReader::allocationLimit());
        jpeg_destroy_decompress(&info);
        return decoded;
    }
    QImage& image = decoding->image;
    image = QImage(int(info.output_width), int(info.output_height), format);
    if (image.isNull()) {
        decoded.reason =
            QStringLiteral("no memory for its %1x%2 pixels").arg(info.output_width).arg(info.output_height);
        jpeg_destroy_decompress(&info);
        return decoded;
    }
    info.progress = &decoding->progress;
    noteScan(*decoding);
    // A picture of several scans is read whole here.
    (void)jpeg_start_decompress(&info);
    // All of a multi-scan picture's input has been read; a one-pass one's single scan covers every
    // component.
    if (decoding->missing.isEmpty())
        decoding->missing = bandsMissing(*decoding);
    JSAMPARRAY cmykRow = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                          info.output_width * 4, 1)
                              : nullptr;
    constexpr JDIMENSION kRowsACall = 16;
    while (info.output_scanline < info.output_height && decoding->missing.isEmpty()) {
        const JDIMENSION y = info.output_scanline;
        if (cmyk) {
            (void)jpeg_read_scanlines(&info, cmykRow, 1);
            // As Qt's reader converts it: the inverted CMYK of Adobe's writers.
            const uchar* in = cmykRow[0];
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4) {
                const int k = in[3];
                out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
            continue;
        }
        JSAMPROW rows[kRowsACall];
        const JDIMENSION count = std::min(kRowsACall, info.output_height - y);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = image.scanLine(int(y + i));
        (void)jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_destroy_decompress(&info);
    if (!decoding->missing.isEmpty()) {
        decoded.cut = true;
        decoded.reason = decoding->missing;
        return decoded;
    }
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    decoded.image = std::move(image);
    decoded.profile = std::move(decoding->profile);
    decoded.profileMarked = decoding->profileMarked;
    decoded.grey = format == QImage::Format_Grayscale8;
    decoded.cmyk = cmyk;
    return decoded;
}

} // namespace

JpegDecoded decodeJpeg(const QByteArray& bytes, int limit, bool roundToNearest) {
    bool endedInTables = false;
    JpegDecoded decoded = decodeOnce(bytes, limit, roundToNearest, endedInTables);
    if (!endedInTables)
        return decoded;
    // libjpeg fails on the part of a table it is given, though the scans before it may have brought
    // every band: decoded once more up to the marker of that segment, the picture is judged on them.
    qsizetype segment = bytes.size() - 2;
    for (; segment > 2; --segment) {
        const quint8 marker = quint8(bytes.at(segment + 1));
        if (quint8(bytes.at(segment)) == 0xFF && marker != 0x00 && marker != 0xFF && (marker & 0xF8) != 0xD0)
            break;
    }
    if (segment <= 2)
        return decoded;
    JpegDecoded before =
        decodeOnce(QByteArray::fromRawData(bytes.constData(), segment), limit, roundToNearest, endedInTables);
    return before.cut || !before.image.isNull() ? before : decoded;
}

} // namespace skyvane::decoder

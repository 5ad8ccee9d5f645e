// A matrix's record as the tests see it: its protected part, whole-state
// snapshots for "unchanged" checks, the flags, and positions in the block.
//
// The owned block (`buffer`) and the `banded` flag have no public accessor.
// RecordProbe reads them from any matrix through pointers to members formed
// in a derived class; it is never instantiated itself.
#ifndef ORVMATRIX_TESTS_SUPPORT_RECORD_PROBE_H
#define ORVMATRIX_TESTS_SUPPORT_RECORD_PROBE_H

#include "matrix/matrix.h"
#include "support/numeric.h"

#include <cstddef>
#include <ostream>
#include <typeinfo>
#include <vector>

namespace testing_support {

// Bits of the record's flag byte, lowest first.
enum FlagBit : unsigned {
    kSymmetricBit = 1u,
    kTriangularBit = 2u,
    kBandedBit = 4u,
    kUsesLowerBit = 8u,
};

class RecordProbe : public OrvGenericMatrix {
public:
    static double* Buffer(OrvGenericMatrix const& m) { return m.*(&RecordProbe::buffer); }

    // The four one-bit flags in the low bits of the byte that follows
    // storageSize; the byte's other bits are padding, never initialised.
    static unsigned FlagByte(OrvGenericMatrix const& m)
    {
        int const& size = m.*(&RecordProbe::storageSize);
        return *(reinterpret_cast<unsigned char const*>(&size) + sizeof(int)) & 0x0Fu;
    }

    static bool Banded(OrvGenericMatrix const& m) { return (FlagByte(m) & kBandedBit) != 0; }
};

// Everything a matrix holds: its record and the values of its elements, for
// "unchanged" checks.  Values compare bit for bit (0.0 and -0.0 differ, NaNs
// compare by their bits).
struct RecordState {
    int rows = 0;
    int cols = 0;
    int lower = 0;
    int upper = 0;
    int storage = 0;
    double const* elements = nullptr;
    double const* buffer = nullptr;
    unsigned flags = 0;
    std::vector<double> values;

    bool operator==(RecordState const& o) const
    {
        return rows == o.rows && cols == o.cols && lower == o.lower && upper == o.upper &&
               storage == o.storage && elements == o.elements && buffer == o.buffer && flags == o.flags &&
               SameBits(values, o.values);
    }
    bool operator!=(RecordState const& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, RecordState const& s)
{
    return os << s.rows << "x" << s.cols << " widths " << s.lower << "," << s.upper << " storage " << s.storage
              << " flags " << s.flags << " elements " << s.elements << " buffer " << s.buffer << " ("
              << s.values.size() << " values)";
}

inline RecordState StateOf(OrvGenericMatrix const& m)
{
    RecordState s;
    s.rows = m.GetRowDim();
    s.cols = m.GetColDim();
    s.lower = m.GetLowerBandWidth();
    s.upper = m.GetUpperBandWidth();
    s.storage = m.GetStorageSize();
    s.elements = m.GetElements();
    s.buffer = RecordProbe::Buffer(m);
    s.flags = RecordProbe::FlagByte(m);
    if (s.elements != nullptr && s.storage > 0) {
        s.values.assign(s.elements, s.elements + s.storage);
    }
    return s;
}

// The record alone, without the block and its values: for comparing the
// records of matrices that own different blocks.
inline RecordState RecordOf(OrvGenericMatrix const& m)
{
    RecordState s = StateOf(m);
    s.elements = nullptr;
    s.buffer = nullptr;
    s.values.clear();
    return s;
}

// Sets the three caller-owned flags at once.
inline void SetFlags(OrvGenericMatrix& m, bool symmetric, bool triangular, bool usesLower)
{
    m.SetSymmetric(symmetric);
    m.SetTriangular(triangular);
    if (usesLower) {
        m.SetUsesLower();
    } else {
        m.SetUsesUpper();
    }
}

// The same from the bits of the flag byte (the banded bit is ignored).
inline void SetFlags(OrvGenericMatrix& m, unsigned bits)
{
    SetFlags(m, (bits & kSymmetricBit) != 0, (bits & kTriangularBit) != 0, (bits & kUsesLowerBit) != 0);
}

// ---------------------------------------------------------------------------
// Positions in the raw block.

// Where the element access of (i, j) lands, counted from the block's start.
inline std::ptrdiff_t IndexOf(OrvGenericMatrix& m, int i, int j)
{
    return &m(i, j) - m.GetElements();
}

// Writes first + k at index k of the block, so that a read names its index.
inline void NumberElements(OrvGenericMatrix& m, double first = 0.0)
{
    for (int k = 0; k < m.GetStorageSize(); ++k) {
        m.GetElements()[k] = first + k;
    }
}

// ---------------------------------------------------------------------------
// The alignment offset.

// Sets the offset for the blocks taken during its life and restores 0, the
// offset every test starts from, on every way out.
class OffsetGuard {
public:
    explicit OffsetGuard(int offset) { orvmatrix_set_mkl_misalignment(offset); }
    ~OffsetGuard() { orvmatrix_set_mkl_misalignment(0); }
    OffsetGuard(OffsetGuard const&) = delete;
    OffsetGuard& operator=(OffsetGuard const&) = delete;
};

// ---------------------------------------------------------------------------
// The class an object really has.

// Reached through a pointer read back from a volatile object, which the
// compiler cannot follow: typeid and virtual calls through it read the
// object's own virtual table pointer.  On an object named by its declared
// class they could be resolved from that declaration, and so could not show
// an operation that had overwritten the object's class.
inline OrvGenericMatrix& Opaque(OrvGenericMatrix& m)
{
    OrvGenericMatrix* volatile held = &m;
    return *held;
}

// The class of the object itself, read from its virtual table pointer.
inline std::type_info const& DynamicClass(OrvGenericMatrix& m)
{
    OrvGenericMatrix& object = Opaque(m);
    return typeid(object);
}

}  // namespace testing_support

#endif

#include "modules/common/RadixFourFft.h"

#include "modules/common/Simd.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace qn::dsp
{

namespace
{
    using Vec = simd::F32x4;
    constexpr int lanes = 4;

    Vec load (const float* p) noexcept { return simd::load<Vec> (p); }

    void store (float* p, Vec v) noexcept { simd::store (p, v); }

    /** One radix-4 butterfly on (a0 .. a3) with twiddles w1 .. w3, in the framework's operation order:
        complex products as (ar br - ai bi, ar bi + ai br), then its sums in its sequence.
    */
    template <typename T>
    struct Butterfly
    {
        T r0, i0, r1, i1, r2, i2, r3, i3;

        void run (T w1r, T w1i, T w2r, T w2i, T w3r, T w3i) noexcept
        {
            const T s0r = r1 * w1r - i1 * w1i, s0i = r1 * w1i + i1 * w1r;
            const T s1r = r2 * w2r - i2 * w2i, s1i = r2 * w2i + i2 * w2r;
            const T s2r = r3 * w3r - i3 * w3i, s2i = r3 * w3i + i3 * w3r;
            const T s3r = s0r + s2r, s3i = s0i + s2i;
            const T s4r = s0r - s2r, s4i = s0i - s2i;
            const T s5r = r0 - s1r, s5i = i0 - s1i;
            const T d0r = r0 + s1r, d0i = i0 + s1i;
            r2 = d0r - s3r;
            i2 = d0i - s3i;
            r0 = d0r + s3r;
            i0 = d0i + s3i;
            r1 = s5r + s4i;
            i1 = s5i - s4r;
            r3 = s5r - s4i;
            i3 = s5i + s4r;
        }
    };

    /** The framework's forward twiddle table: a quarter from cos and sin in double, the rest by symmetry. */
    std::vector<std::complex<float>> twiddleTable (int size)
    {
        std::vector<std::complex<float>> table ((size_t) size);
        const auto factor = -2.0 * std::numbers::pi / (double) size;

        for (int i = 0; i < size / 4; ++i)
            table[(size_t) i] = { (float) std::cos (i * factor), (float) std::sin (i * factor) };

        for (int i = size / 4; i < size / 2; ++i)
        {
            const auto other = table[(size_t) (i - size / 4)];
            table[(size_t) i] = { other.imag(), -other.real() };
        }

        table[(size_t) size / 2] = { -1.0f, 0.0f };

        for (int i = size / 2; i < size; ++i)
            table[(size_t) i] = std::conj (table[(size_t) (size - i)]);

        return table;
    }
} // namespace

RadixFourFft::RadixFourFft (int order)
    : n (1 << order), re ((size_t) n), im ((size_t) n), fallback (order)
{
    jassert (order >= 4 && order <= 14 && order % 2 == 0);

    const auto table = twiddleTable (n);
    const auto digits = order / 2;

    // The first pass reads its butterfly r from r, r + n/4, ... and writes the group whose base-4 digits
    // are r's reversed: the framework's recursion leaves its input in that order.
    firstPassTarget.resize ((size_t) n / 4);

    for (int r = 0; r < n / 4; ++r)
    {
        int reversed = 0;

        for (int d = 0, rest = r; d < digits - 1; ++d, rest >>= 2)
            reversed = (reversed << 2) | (rest & 3);

        firstPassTarget[(size_t) r] = 4 * reversed;
    }

    for (int length = 1; length < n; length *= 4)
    {
        Pass pass;
        pass.length = length;
        const auto stride = n / (4 * length);

        for (int i = 0; i < length; ++i)
        {
            const auto w1 = table[(size_t) (i * stride)], w2 = table[(size_t) (2 * i * stride)], w3 = table[(size_t) (3 * i * stride)];
            pass.w1re.push_back (w1.real());
            pass.w1im.push_back (w1.imag());
            pass.w2re.push_back (w2.real());
            pass.w2im.push_back (w2.imag());
            pass.w3re.push_back (w3.real());
            pass.w3im.push_back (w3.imag());
        }

        passes.push_back (std::move (pass));
    }
}

void RadixFourFft::performRealForward (float* data) noexcept
{
    const auto quarter = n / 4;
    const auto& first = passes.front();
    const Vec zero {};
    const Vec wr = zero + first.w1re[0], wi = zero + first.w1im[0];

    for (int r = 0; r < quarter; r += lanes)
    {
        Butterfly<Vec> b { load (data + r), zero, load (data + r + quarter), zero,
                           load (data + r + 2 * quarter), zero, load (data + r + 3 * quarter), zero };
        b.run (wr, wi, wr, wi, wr, wi);

        for (int t = 0; t < lanes; ++t)
        {
            const auto at = (size_t) firstPassTarget[(size_t) (r + t)];
            re[at] = b.r0[t], im[at] = b.i0[t];
            re[at + 1] = b.r1[t], im[at + 1] = b.i1[t];
            re[at + 2] = b.r2[t], im[at + 2] = b.i2[t];
            re[at + 3] = b.r3[t], im[at + 3] = b.i3[t];
        }
    }

    for (size_t p = 1; p < passes.size(); ++p)
    {
        const auto& pass = passes[p];
        const auto length = pass.length;

        for (int base = 0; base < n; base += 4 * length)
        {
            float* const r = re.data() + base;
            float* const m = im.data() + base;

            for (int i = 0; i < length; i += lanes)
            {
                Butterfly<Vec> b { load (r + i), load (m + i), load (r + i + length), load (m + i + length),
                                   load (r + i + 2 * length), load (m + i + 2 * length), load (r + i + 3 * length), load (m + i + 3 * length) };
                b.run (load (pass.w1re.data() + i), load (pass.w1im.data() + i), load (pass.w2re.data() + i),
                       load (pass.w2im.data() + i), load (pass.w3re.data() + i), load (pass.w3im.data() + i));
                store (r + i, b.r0), store (m + i, b.i0);
                store (r + i + length, b.r1), store (m + i + length, b.i1);
                store (r + i + 2 * length, b.r2), store (m + i + 2 * length, b.i2);
                store (r + i + 3 * length, b.r3), store (m + i + 3 * length, b.i3);
            }
        }
    }

    // Any infinity or NaN in a bin passed through every product upstream of it; only there can the two
    // complex multiplies differ, so such a frame goes through the framework's FFT.
    bool finite = true;

    for (int k = 0; k <= n / 2; ++k)
        finite = finite && std::isfinite (re[(size_t) k]) && std::isfinite (im[(size_t) k]);

    if (! finite)
    {
        fallback.performRealOnlyForwardTransform (data, true);
        return;
    }

    for (int k = 0; k <= n / 2; ++k)
    {
        data[2 * k] = re[(size_t) k];
        data[2 * k + 1] = im[(size_t) k];
    }
}

} // namespace qn::dsp

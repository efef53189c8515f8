// The CAD build's number texts: the same as printf's "%.*G" (exponent
// without leading zeros) for every kind of number, with no "-0".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cad/number_text.h"
#include "foundation/number_text.h"
#include "model/identifiers.h"

namespace QW_UNIT {

// printf's "%.*G", with the exponent's leading zeros and "+" dropped
std::string Printf(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, v + 0.0);
  std::string s(buf);
  const size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string ex = s.substr(e + 1), sign;
  if (ex[0] == '+' || ex[0] == '-') {
    if (ex[0] == '-') sign = "-";
    ex.erase(0, 1);
  }
  while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
  return s.substr(0, e) + "E" + sign + ex;
}

TEST(CadNumberText, AsPrintfForIntegersFractionsAndEdges) {
  std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 1.5, 0.1, 9, 10, 99999999, 100000000, 123456789,
                                999999999999999.0, 1e15, -1e15, 1e16, 1e17, 1e18, 9.2233720368547758e18,
                                1e300, -1e-300, 5e-324, 0.001, 6.28318530717959, 2.5, 1e-5,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // integers of every length, their neighbours, and plain fractions
    const double p = std::pow(10.0, static_cast<double>(rng() % 19));
    const double n = std::floor(std::uniform_real_distribution<double>(-p, p)(rng));
    values.push_back(n);
    values.push_back(std::nextafter(n, 2 * n + 1));
    values.push_back(n / 8);
    values.push_back(std::uniform_real_distribution<double>(-10, 10)(rng));
    // short decimals at every scale, and the smallest and largest normals
    const double scale = std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 40) - 20));
    values.push_back(std::round(std::uniform_real_distribution<double>(-1e6, 1e6)(rng)) / 1000 * scale);
    values.push_back(static_cast<double>(rng() % 1000) * 1e-7);
    values.push_back(std::ldexp(1.0 + static_cast<double>(rng() % 1024) / 1024, static_cast<int>(rng() % 2046) - 1022));
    // numbers of every digit from 1E-6 to 1E17, and halves of few bits (ties)
    const double full = std::uniform_real_distribution<double>(-1, 1)(rng);
    values.push_back(full * std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 24) - 5)));
    values.push_back(std::ldexp(static_cast<double>(2 * (rng() % 100000) + 1), -static_cast<int>(rng() % 20)));
  }
  // the numbers next to the roundings up to a power of ten, and to the fixed form's ends
  for (int d = 1; d <= 17; ++d)
    for (int e = -6; e <= 18; ++e) {
      const double nines = (1 - 0.5 * std::pow(10.0, -d)) * std::pow(10.0, e);
      for (double v : {nines, std::nextafter(nines, 0.0), std::nextafter(nines, 1e300)}) values.push_back(v);
    }
  for (double v : {0.1, 0.123456789012345, 1.23456789012345e-5, 9.99999999999999e14, 9.999999999999999e14,
                   1.7976931348623157e308, 2.2250738585072014e-308, 2.2250738585072009e-308, 0.30000000000000004,
                   123456.7, 1e-4, 1e-5, 0.00012, 999999.95, 99999999.5, 0.99999999999999994, 1.00000005,
                   0.123456785, 12345678.5, 9.9999999949999, 9.99999995, 0.000999999995, 3.5, 0.25})
    values.insert(values.end(), {v, -v});
  for (int digits : {1, 2, 6, 8, 9, 10, 12, 14, 15, 16, 17})
    for (double v : values) ASSERT_EQ(qw::CadNumberText(v, digits), Printf(v, digits)) << v << " " << digits;
}

// the direct texts are those of the general conversion (exponent, -0 and
// all), at the twelve digits of the placed images as at the others
TEST(CadNumberText, DirectTextsAsTheGeneralConversion) {
  std::vector<double> values = {0.0, -0.0, 1, -1, 0.1, 0.1 * 3, 1e-4, 9.99e-5, 1e-5, 0.00012, 123456789012.0,
                                999999999999.0, 1e12, 1e15, 0.123456789012, 0.1234567890123, 99.5, 1e300};
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 30) - 15));
    values.push_back(std::round(std::uniform_real_distribution<double>(-1e6, 1e6)(rng)) / 1000 * scale);
    values.push_back(std::floor(std::uniform_real_distribution<double>(-1e13, 1e13)(rng)));
    values.push_back(std::uniform_real_distribution<double>(-360, 360)(rng));
    values.push_back(0.1 * static_cast<double>(rng() % 100000));
  }
  size_t direct = 0;
  char buf[qw::kDirectNumberTextSize];
  for (int digits : {1, 6, 12, 15, 17})
    for (double v : values) {
      const size_t n = qw::DirectNumberText(v, digits, buf);
      if (n > 0) {
        ++direct;
        ASSERT_EQ(std::string(buf, n), qw::FloatToStrGeneral(v + 0.0, digits)) << v << " " << digits;
      }
      ASSERT_EQ(qw::CadNumberText(v, digits), qw::FloatToStrGeneral(v + 0.0, digits)) << v << " " << digits;
    }
  // most of these numbers have a fixed form and take the direct way
  EXPECT_GT(direct, 2 * values.size());
  const auto direct12 = [&buf](double v) { return std::string(buf, qw::DirectNumberText(v, 12, buf)); };
  EXPECT_EQ(direct12(-0.0), "0");
  EXPECT_EQ(direct12(-2.5), "-2.5");
  EXPECT_EQ(direct12(-0.00012), "-0.00012");
  EXPECT_EQ(direct12(1.0 / 3), "0.333333333333");
  EXPECT_EQ(direct12(-2.0 / 3 * 1e-3), "-0.000666666666667");
  EXPECT_EQ(direct12(999999999999.7), "");  // 1E12
  EXPECT_EQ(direct12(0.000099999999999996), "0.0001");
  EXPECT_EQ(direct12(0.0000999999999994), "");  // 9.99999999999E-5
  EXPECT_EQ(direct12(std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(CadNumberText, NotANumberAndInfinities) {
  EXPECT_EQ(qw::CadNumberText(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(qw::CadNumberText(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(qw::CadNumberText(-std::numeric_limits<double>::infinity()), "-INF");
}

}  // namespace QW_UNIT

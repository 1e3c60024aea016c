#pragma once

// The order in which gopkg.in/yaml.v3 writes the text keys of a map: letters compare by code
// point, a run of digits compares by its numeric value ("a2" before "a10"), a letter sorts after
// other characters except right after a shared digit, and a key that is a prefix of another
// comes first. Keys without digits therefore sort by code point.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane::yaml {

// yaml.v3's less-than over two text keys (its keyList.Less for strings), rune by rune, invalid
// bytes read as U+FFFD.
bool KeyLess(std::string_view a, std::string_view b);

// Sorts the items by their key in that order. Stable, and safe whatever the keys: the comparison
// is not a strict weak order for every key set (a digit run past int64's range wraps and makes it
// cyclic), so no standard sort is given it; for such sets the order may differ from Go's, whose
// result then depends on its sorting algorithm.
template <class T, class KeyOf>
void SortByKey(std::vector<T>& items, KeyOf keyOf);

// ---- implementation ----

namespace detail {
template <class T, class KeyOf>
void keyMergeSort(std::vector<T>& items, std::vector<T>& scratch, size_t lo, size_t hi, KeyOf& keyOf) {
  if (hi - lo < 2) return;
  size_t mid = lo + (hi - lo) / 2;
  keyMergeSort(items, scratch, lo, mid, keyOf);
  keyMergeSort(items, scratch, mid, hi, keyOf);
  size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) {
    if (KeyLess(keyOf(items[j]), keyOf(items[i]))) scratch[k++] = std::move(items[j++]);
    else scratch[k++] = std::move(items[i++]);
  }
  while (i < mid) scratch[k++] = std::move(items[i++]);
  while (j < hi) scratch[k++] = std::move(items[j++]);
  for (size_t m = lo; m < hi; ++m) items[m] = std::move(scratch[m]);
}
}  // namespace detail

template <class T, class KeyOf>
void SortByKey(std::vector<T>& items, KeyOf keyOf) {
  std::vector<T> scratch(items.size());
  detail::keyMergeSort(items, scratch, 0, items.size(), keyOf);
}

}  // namespace vorlane::yaml

/*
 * Converts between Python values and JSON in both directions. Going in, a recursive walk turns
 * None, scalars, strings, dicts, lists, tuples and numpy values into JSON, and throws a ValueError
 * that names the path of the offending element. Coming out, one JSON document becomes plain Python
 * objects, with numeric arrays optionally as numpy arrays. A vector of result documents can
 * instead be merged into a single structure of the same form, whose numeric leaves become arrays
 * indexed by path. That merge works on borrowed pointers into the caller's results, so they must
 * stay alive and unchanged during the call.
 */
#include "python/PyJson.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <limits>

namespace py = pybind11;

namespace kavra::python {

namespace {

// No sample description nests nearly this deep; a self-containing list would never end.
constexpr int kMaxDepth = 64;

// The where argument grows with each level, as in sample.a[2], so an error at any depth can say
// which element caused it. The order of the type tests matters, as noted below.
cli::json ToJson(const py::handle& v, int depth, const std::string& where) {
    if (depth > kMaxDepth) throw py::value_error(where + ": nested too deeply");
    if (v.is_none()) return nullptr;
    // Must come before the integer test: Python's bool is a subclass of int, so True would
    // otherwise become 1.
    if (py::isinstance<py::bool_>(v)) return v.cast<bool>();
    if (py::isinstance<py::int_>(v)) {
        try {
            // Python integers have no size limit. One such as 9223372036854775808 (2^63) does not
            // fit, and the failed cast is rethrown as a ValueError carrying the path.
            return v.cast<std::int64_t>();
        } catch (const py::cast_error&) {
            throw py::value_error(where + ": an integer out of range");
        }
    }
    if (py::isinstance<py::float_>(v)) return v.cast<double>();
    if (py::isinstance<py::str>(v)) return v.cast<std::string>();
    if (py::isinstance<py::dict>(v)) {
        cli::json o = cli::json::object();
        for (auto item : py::reinterpret_borrow<py::dict>(v)) {
            // JSON object keys are strings, so a dict such as {1: 2} is refused rather than having
            // its key converted.
            if (!py::isinstance<py::str>(item.first)) throw py::value_error(where + ": keys must be strings");
            const std::string key = item.first.cast<std::string>();
            o[key] = ToJson(item.second, depth + 1, where + "." + key);
        }
        return o;
    }
    if (py::isinstance<py::array>(v) || py::hasattr(v, "dtype")) {
        // numpy arrays and scalars: their Python values.
        const py::object plain = py::reinterpret_borrow<py::object>(v).attr("tolist")();
        // Some numpy scalars, such as longdouble, return themselves from tolist. The call below
        // does not raise depth, so without this check they would recurse forever, out of reach of
        // the depth limit.
        if (py::isinstance<py::array>(plain) || py::hasattr(plain, "dtype"))
            throw py::value_error(where + ": not a number or array of numbers");
        // Depth and path stay the same because the plain value replaces the array and adds no
        // nesting level.
        return ToJson(plain, depth, where);
    }
    if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) {
        cli::json a = cli::json::array();
        std::size_t i = 0;
        for (auto item : py::reinterpret_borrow<py::sequence>(v))
            a.push_back(ToJson(item, depth + 1, where + "[" + std::to_string(i++) + "]"));
        return a;
    }
    throw py::value_error(where + ": " + py::str(py::type::of(v).attr("__name__")).cast<std::string>() +
                          " is not a JSON value");
}

bool IsNumber(const cli::ojson& v) {
    return v.is_number();
}

// The array's shape when it is a numeric vector or matrix: {n} or {n, m}; {} otherwise.
std::vector<py::ssize_t> NumericShape(const cli::ojson& a, bool& integral) {
    // Meaningful to the caller only when the returned shape is not empty, since an early return
    // can leave it half evaluated.
    integral = true;
    if (!a.is_array() || a.empty()) return {};
    if (IsNumber(a.front())) {
        for (const auto& x : a) {
            if (!IsNumber(x)) return {};
            integral = integral && x.is_number_integer();
        }
        return {static_cast<py::ssize_t>(a.size())};
    }
    if (!a.front().is_array() || a.front().empty()) return {};
    const std::size_t width = a.front().size();
    for (const auto& row : a) {
        // Ragged rows disqualify the whole matrix: [[1, 2], [3, 4.5]] gives {2, 2} with integral
        // false, while [[1, 2], [3]] gives {}.
        if (!row.is_array() || row.size() != width) return {};
        for (const auto& x : row) {
            if (!IsNumber(x)) return {};
            integral = integral && x.is_number_integer();
        }
    }
    return {static_cast<py::ssize_t>(a.size()), static_cast<py::ssize_t>(width)};
}

// Fills the buffer in row order through one running pointer, with no bounds check. The shape must
// therefore be the one NumericShape returned for this same array.
template <class T>
py::array NumericArray(const cli::ojson& a, const std::vector<py::ssize_t>& shape) {
    py::array_t<T> out(shape);
    T* p = out.mutable_data();
    if (shape.size() == 1) {
        for (const auto& x : a) *p++ = x.get<T>();
    } else {
        for (const auto& row : a)
            for (const auto& x : row) *p++ = x.get<T>();
    }
    return out;
}

}  // namespace

// The root name "sample" begins every error path.
cli::json JsonFromPython(const py::handle& value) {
    return ToJson(value, 0, "sample");
}

// With numpyArrays set, each array is tried as a numeric vector or matrix first and falls back to
// a list. The flag is passed down, so [[1, 2], [3]] becomes a list of two integer arrays.
py::object PythonFromJson(const cli::ojson& v, bool numpyArrays) {
    switch (v.type()) {
        case cli::ojson::value_t::null:
            return py::none();
        case cli::ojson::value_t::boolean:
            return py::bool_(v.get<bool>());
        case cli::ojson::value_t::number_integer:
            return py::int_(v.get<std::int64_t>());
        case cli::ojson::value_t::number_unsigned:
            return py::int_(v.get<std::uint64_t>());
        case cli::ojson::value_t::number_float:
            return py::float_(v.get<double>());
        case cli::ojson::value_t::string:
            return py::str(v.get<std::string>());
        case cli::ojson::value_t::object: {
            py::dict d;
            for (const auto& [key, item] : v.items()) d[py::str(key)] = PythonFromJson(item, numpyArrays);
            return d;
        }
        case cli::ojson::value_t::array: {
            if (numpyArrays) {
                bool integral = true;
                const auto shape = NumericShape(v, integral);
                if (!shape.empty())
                    return integral ? NumericArray<std::int64_t>(v, shape) : NumericArray<double>(v, shape);
                // An empty array has no element to take a type from, so it becomes a float array
                // of length 0.
                if (v.empty()) return py::array_t<double>(0);
            }
            py::list l;
            for (const auto& item : v) l.append(PythonFromJson(item, numpyArrays));
            return l;
        }
        default:
            return py::none();
    }
}

namespace {

// One node of the results, taken from every path at once (nullptr where a path lacks it).
py::object Stack(const std::vector<const cli::ojson*>& nodes) {
    // The first node with content decides how all of them are stacked. Skipping empty arrays here
    // is also what makes the front() call further down valid.
    const cli::ojson* first = nullptr;
    for (const cli::ojson* n : nodes)
        if (n && !n->is_null() && !(n->is_array() && n->empty())) {
            first = n;
            break;
        }
    if (!first) {
        // Nothing has content, so the first node present is converted as it is: null gives None
        // and [] gives an empty array.
        for (const cli::ojson* n : nodes)
            if (n) return PythonFromJson(*n, true);
        return py::none();
    }
    const py::ssize_t count = static_cast<py::ssize_t>(nodes.size());
    if (first->is_object()) {
        py::dict d;
        // Keys come from this one node only. A key found only in a later path does not appear in
        // the result.
        for (const auto& [key, _] : first->items()) {
            std::vector<const cli::ojson*> children;
            children.reserve(nodes.size());
            for (const cli::ojson* n : nodes) {
                const cli::ojson* child = nullptr;
                if (n && n->is_object())
                    if (const auto it = n->find(key); it != n->end()) child = &*it;
                children.push_back(child);
            }
            py::object value = Stack(children);
            // Ellipsis marks a value to leave out. None could not serve, because it is a
            // legitimate result for a null.
            if (!value.is(py::ellipsis())) d[py::str(key)] = value;
        }
        return d;
    }
    if (first->is_array()) {
        // A list of objects (models, populations) stacks element by element; per-path arrays of
        // numbers are left out.
        if (!first->front().is_object()) return py::ellipsis();
        std::size_t length = 0;
        // The longest list sets the length, and shorter ones supply nullptr. With one and two
        // models, a number in the second model stacks to something like [nan, 0.7].
        for (const cli::ojson* n : nodes)
            if (n && n->is_array()) length = std::max(length, n->size());
        py::list l;
        for (std::size_t i = 0; i < length; ++i) {
            std::vector<const cli::ojson*> children;
            for (const cli::ojson* n : nodes)
                children.push_back(n && n->is_array() && i < n->size() ? &(*n)[i] : nullptr);
            l.append(Stack(children));
        }
        return l;
    }
    // Strings are not stacked; the first path's text stands for all.
    if (first->is_string()) return py::str(first->get<std::string>());
    // The array type is the narrowest that holds every path: [true, false] stays bool and [1, 2]
    // stays int64. Mixed values such as [true, 2] become the doubles [1.0, 2.0], and a gap forces
    // double too, because integers have no NaN: [3, missing] gives [3.0, nan].
    bool allBool = true, allInt = true, complete = true;
    for (const cli::ojson* n : nodes) {
        if (!n || !(n->is_number() || n->is_boolean())) {
            complete = false;
            continue;
        }
        allBool = allBool && n->is_boolean();
        allInt = allInt && n->is_number_integer();
    }
    if (complete && allBool) {
        py::array_t<bool> a(count);
        for (py::ssize_t i = 0; i < count; ++i) a.mutable_at(i) = nodes[static_cast<std::size_t>(i)]->get<bool>();
        return a;
    }
    if (complete && allInt) {
        py::array_t<std::int64_t> a(count);
        for (py::ssize_t i = 0; i < count; ++i)
            a.mutable_at(i) = nodes[static_cast<std::size_t>(i)]->get<std::int64_t>();
        return a;
    }
    py::array_t<double> a(count);
    for (py::ssize_t i = 0; i < count; ++i) {
        const cli::ojson* n = nodes[static_cast<std::size_t>(i)];
        a.mutable_at(i) = n && n->is_number()    ? n->get<double>()
                          : n && n->is_boolean() ? (n->get<bool>() ? 1.0 : 0.0)
                                                 : std::numeric_limits<double>::quiet_NaN();
    }
    return a;
}

}  // namespace

// Position i in each stacked array belongs to results[i]. With no results there is no node to take
// a form from, so a fixed minimal dict is returned.
py::object StackResults(const std::vector<cli::ojson>& results) {
    std::vector<const cli::ojson*> nodes;
    nodes.reserve(results.size());
    for (const cli::ojson& r : results) nodes.push_back(&r);
    if (nodes.empty()) {
        py::dict d;
        d["score"] = py::array_t<double>(0);
        d["models"] = py::list();
        return d;
    }
    return Stack(nodes);
}

}  // namespace kavra::python

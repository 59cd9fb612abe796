// Forward declarations of the framework's core types, for headers that only pass them around.
#pragma once

namespace LOOM {

// These types stay incomplete here, so pointers, references and function signatures compile, while
// a by-value member, a base class or a member call needs the defining header.
struct TStringData;
struct wchar_traits;
struct mbchar_traits;
template <class T>
class TStringT;

template <class T>
class SDynArray;
template <class T>
class SLinkedList;
struct SMemBlock;
template <class K>
struct SHashTraits;
template <class K, class V, class KTraits>
class SHashMap;
// Value comes before key, the reverse of SHashMap. The default for KTraits stands in SCmnMap.h and
// may not be repeated here, so code that sees only this declaration must name all three arguments.
template <class V, class K, class KTraits>
class SCmnMap;

struct IObjRef;
class IObject;
template <class T>
class TObjRefImpl;
template <class T, class TWhole>
class TObjRefImpl2;
template <class T>
class SObjectImpl;
template <class T>
class SRefPtr;
class SObjectInfo;

class EventArgs;
struct ISlotFunctor;
template <class T, class A>
class MemberFunctionSlot;
class SEvent;
class SEventSet;

class SLayoutSize;
class STransform2D;
class SNamedColor;
class SNamedString;
class SNamedDimension;

// Keep struct or class as in the definition, because the Microsoft ABI encodes the keyword in
// mangled names.
struct IInterpolator;
class xml_writer_buff;
class SXmlDoc;

}  // namespace LOOM

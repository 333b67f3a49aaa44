/*
 * Implements the double's objects over an in-memory model of stores. An environment creates or
 * opens a store, which edits its own copy of the data and publishes it to DurableStores on commit.
 * Objects find their record in that copy by id, and array properties reach their run through the
 * object. Interface operations written here pass through Enter first. Lifetimes follow the same
 * chain: an array view holds its array property, which holds its object, which holds the store.
 * Interface arguments are cast to the classes here, so they must come from this double.
 */
#include "Objects.h"

#include "Counted.h"
#include "Query.h"
#include "StoreModel.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <vector>

namespace stqdbl {

namespace {

constexpr int32_t kNotSupported = -1000;
constexpr int32_t kWrongKind = -1002;
constexpr int32_t kNoObject = -1302;
constexpr int32_t kNoKey = -1303;
constexpr int32_t kBadQuery = -1500;
constexpr int32_t kNoProperty = -1601;
constexpr int32_t kNoBase = -1800;
constexpr int32_t kNoStore = -1906;
constexpr int32_t kWrongElementType = -2105;
constexpr int32_t kStoreExists = -4104;

const wchar_t kStoreTypesPath[] = L"/#data_store_manager(version='1.0.1').storetypes";

// Logs under the fixed kind ExtendedObject, so Store and Object share operation names such as
// ExtendedObject.setText. self() is still the address of the primary interface, and a throw
// scheduled for one object must give that pointer even when the call comes through the extended
// interface.
#define STQDBL_XOP(op, ...)                                     \
    do {                                                        \
        if (::stqdbl::Enter(this->self(), "ExtendedObject", op)) \
            return __VA_ARGS__;                                 \
    } while (0)

class StoreImpl;
class TypeImpl;

// ---- Containers, values, lists.

class ContainerImpl : public Counted<ValueContainer> {
public:
    explicit ContainerImpl(Elements e = {}) : e_(std::move(e)) {}
    // A view of count elements from start of a stored run, read when they
    // are copied (a run is not copied twice); holder keeps the run alive.
    ContainerImpl(Unknown* holder, std::function<const Elements&()> source, int32_t code, int64_t start,
                  int64_t count)
        : e_{code}, holder_(holder), source_(std::move(source)), start_(start), count_(count)
    {
        Quiet quiet;
        holder_->addRef();
    }
    ~ContainerImpl() override
    {
        // A throw scheduled for release would end the program if it left a destructor, so the
        // reference is dropped quietly.
        if (holder_)
            ReleaseQuietly(holder_);
    }
    const char* kind() const override { return "ValueContainer"; }
    // Turns a view into an owned copy on first use and returns the owned content from then on. The
    // reference stays valid until the container is filled again or destroyed.
    const Elements& elements()
    {
        if (holder_) {
            const Elements& all = source_();
            Elements part{all.code};
            if (IsTextCode(all.code)) {
                part.texts.assign(all.texts.begin() + start_, all.texts.begin() + start_ + count_);
            } else {
                size_t size = static_cast<size_t>(ElementSize(all.code));
                // Offsets are in bytes here: start 2 and count 3 with 4-byte elements take bytes 8
                // up to 20.
                part.bytes.assign(all.bytes.begin() + static_cast<ptrdiff_t>(start_ * size),
                                  all.bytes.begin() + static_cast<ptrdiff_t>((start_ + count_) * size));
            }
            // Comes after the copy because it may destroy the array property, its object and the
            // store, and the run with them.
            ReleaseQuietly(holder_);
            holder_ = nullptr;
            e_ = std::move(part);
        }
        return e_;
    }

    int32_t count() override
    {
        STQDBL_OP("count", 0);
        return holder_ ? static_cast<int32_t>(count_) : e_.count();
    }
    // The copyTypeN operations write the stored bytes as they are, whatever code the run has, so
    // the buffer must be sized by the stored element width.
    void copyType5(uint8_t* to) override { STQDBL_OP("copyType5"); copy(to); }
    void fillType5(const uint8_t* d, int32_t n) override { STQDBL_OP("fillType5"); fill(5, d, n); }
    void fillType6(const uint16_t* d, int32_t n) override { STQDBL_OP("fillType6"); fill(6, d, n); }
    void fillType7(const uint32_t* d, int32_t n) override { STQDBL_OP("fillType7"); fill(7, d, n); }
    void fillType1(const int8_t* d, int32_t n) override { STQDBL_OP("fillType1"); fill(1, d, n); }
    void copyType2(int16_t* to) override { STQDBL_OP("copyType2"); copy(to); }
    void fillType2(const int16_t* d, int32_t n) override { STQDBL_OP("fillType2"); fill(2, d, n); }
    void copyType3(int32_t* to) override { STQDBL_OP("copyType3"); copy(to); }
    void fillType3(const int32_t* d, int32_t n) override { STQDBL_OP("fillType3"); fill(3, d, n); }
    void copyType9(float* to) override { STQDBL_OP("copyType9"); copy(to); }
    void fillType9(const float* d, int32_t n) override { STQDBL_OP("fillType9"); fill(9, d, n); }
    void copyType10(double* to) override { STQDBL_OP("copyType10"); copy(to); }
    void fillType10(const double* d, int32_t n) override { STQDBL_OP("fillType10"); fill(10, d, n); }
    const vrk::WString* texts() override
    {
        STQDBL_OP("texts", nullptr);
        // The strings live in wide_, so the returned pointer lasts until the next call of texts or
        // the end of the container. A run without texts gives null.
        wide_.clear();
        for (const std::wstring& t : elements().texts)
            wide_.push_back(W(t));
        return wide_.empty() ? nullptr : wide_.data();
    }
    void fillTexts(const vrk::WString* texts, int32_t n) override
    {
        STQDBL_OP("fillTexts");
        Elements e{23};
        for (int32_t i = 0; i < n; ++i)
            e.texts.push_back(S(texts[i]));
        replace(std::move(e));
    }
    void copyType30(Record16* to) override { STQDBL_OP("copyType30"); copy(to); }
    void fillType30(const Record16* d, int32_t n) override { STQDBL_OP("fillType30"); fill(30, d, n); }

private:
    void copy(void* to)
    {
        if (!holder_) {
            if (!e_.bytes.empty())
                std::memcpy(to, e_.bytes.data(), e_.bytes.size());
            return;
        }
        // Straight from the stored run; never more than the view holds.
        const Elements& all = source_();
        size_t size = static_cast<size_t>(ElementSize(all.code));
        size_t first = static_cast<size_t>(start_) * size;
        // The size is checked again because the run is read now, not when the view was made. With
        // start 2, count 3, 4-byte elements and 16 bytes stored, first is 8 and n is min(12, 8) =
        // 8.
        size_t n = std::min(static_cast<size_t>(count_) * size, all.bytes.size() > first ? all.bytes.size() - first : 0);
        if (n)
            std::memcpy(to, all.bytes.data() + first, n);
    }
    void fill(int32_t code, const void* data, int32_t n)
    {
        auto* p = static_cast<const uint8_t*>(data);
        Elements e{code};
        e.bytes.assign(p, p + static_cast<size_t>(n) * ElementSize(code));
        replace(std::move(e));
    }
    // New content ends a view. The stored run stays as it is, since filling a container does not
    // write back to the array.
    void replace(Elements e)
    {
        if (holder_) {
            ReleaseQuietly(holder_);
            holder_ = nullptr;
        }
        e_ = std::move(e);
    }

    Elements e_;
    std::vector<vrk::WString> wide_;
    // Non-null marks a view: the content then comes from source_, and e_ carries just the element
    // code.
    Unknown* holder_ = nullptr;
    std::function<const Elements&()> source_;
    int64_t start_ = 0, count_ = 0;
};

// A snapshot of one property: later writes to the object do not reach it. The numeric getters
// convert nothing; each reads the stored bytes as its own type.
class ValueImpl : public Counted<Value> {
public:
    ValueImpl(Elements e, bool scalar) : e_(std::move(e)), scalar_(scalar) {}
    const char* kind() const override { return "Value"; }

    int32_t isScalar() override { STQDBL_OP("isScalar", 0); return scalar_ ? 1 : 0; }
    int32_t typeCode() override { STQDBL_OP("typeCode", 0); return e_.code; }
    uint8_t getType5() override { STQDBL_OP("getType5", 0); return read<uint8_t>(); }
    uint16_t getType6() override { STQDBL_OP("getType6", 0); return read<uint16_t>(); }
    uint32_t getType7() override { STQDBL_OP("getType7", 0); return read<uint32_t>(); }
    uint64_t getType8() override { STQDBL_OP("getType8", 0); return read<uint64_t>(); }
    int8_t getType1() override { STQDBL_OP("getType1", 0); return read<int8_t>(); }
    int16_t getType2() override { STQDBL_OP("getType2", 0); return read<int16_t>(); }
    int32_t getType3() override { STQDBL_OP("getType3", 0); return read<int32_t>(); }
    int64_t getType4() override { STQDBL_OP("getType4", 0); return read<int64_t>(); }
    float getType9() override { STQDBL_OP("getType9", 0.0f); return read<float>(); }
    double getType10() override { STQDBL_OP("getType10", 0.0); return read<double>(); }
    vrk::WString getText() override
    {
        STQDBL_OP("getText", vrk::WString());
        return e_.texts.empty() ? vrk::WString() : W(e_.texts[0]);
    }
    Record16 getType30() override { STQDBL_OP("getType30", Record16{}); return read<Record16>(); }

private:
    template <typename T>
    T read() const
    {
        // Missing bytes stay zero and surplus ones are cut, with the low bytes first on this
        // platform. A stored int16_t -1 read as int32_t gives 65535, and an int32_t 70000 read as
        // uint16_t gives 4464.
        T value{};
        std::memcpy(&value, e_.bytes.data(), std::min(sizeof(T), e_.bytes.size()));
        return value;
    }
    Elements e_;
    bool scalar_;
};

// Owns one reference on each item and drops them all when it goes.
class InstListImpl : public Counted<InstList> {
public:
    ~InstListImpl() override
    {
        for (Unknown* item : items_)
            ReleaseQuietly(item);
    }
    const char* kind() const override { return "InstList"; }
    const std::vector<Unknown*>& items() const { return items_; }

    int32_t count() override { STQDBL_OP("count", 0); return static_cast<int32_t>(items_.size()); }
    Unknown* item(int32_t index) override
    {
        STQDBL_OP("item", nullptr);
        if (index < 0 || index >= static_cast<int32_t>(items_.size()))
            throw Exception(kNotSupported);
        Quiet quiet;
        items_[static_cast<size_t>(index)]->addRef();
        return items_[static_cast<size_t>(index)];
    }
    void inserted() override { STQDBL_OP("inserted"); }
    void insert(Unknown* object) override
    {
        STQDBL_OP("insert");
        Quiet quiet;
        // The caller keeps its reference and the list takes a second one, unlike adopt.
        object->addRef();
        items_.push_back(object);
    }
    // Takes over a reference.
    void adopt(Unknown* object) { items_.push_back(object); }

private:
    std::vector<Unknown*> items_;
};

class DefinitionImpl : public Counted<Definition> {
public:
    DefinitionImpl(int32_t code, int32_t first, int32_t second) : code_(code), first_(first), second_(second) {}
    const char* kind() const override { return "Definition"; }
    int32_t typeCode() override { STQDBL_OP("typeCode", 0); return code_; }
    void values(int32_t* first, int32_t* second) override
    {
        STQDBL_OP("values");
        *first = first_;
        *second = second_;
    }

private:
    int32_t code_, first_, second_;
};

// ---- Schema and types.

class TypeImpl : public Counted<Type> {
public:
    // def is borrowed: it points into the schema's table or to kNoType, and must outlive the type
    // object.
    explicit TypeImpl(const TypeDef* def) : def_(def) {}
    const char* kind() const override { return "Type"; }
    const TypeDef* def() const { return def_; }

    vrk::WString name() override { STQDBL_OP("name", vrk::WString()); return W(def_->name); }
    ValueContainer* propertyNames() override
    {
        STQDBL_OP("propertyNames", nullptr);
        Elements e{23};
        for (const PropertyDef& p : def_->properties)
            e.texts.push_back(p.name);
        return new ContainerImpl(std::move(e));
    }
    Type* base() override
    {
        STQDBL_OP("base", nullptr);
        // A type with no base and one whose base is missing from the schema end the same way, in
        // kNoBase, so a walk up the types ends with an exception and not with null.
        const TypeDef* base = def_->base.empty() ? nullptr : FindType(def_->base);
        if (!base)
            throw Exception(kNoBase);
        return new TypeImpl(base);
    }
    vrk::WString attribute(const vrk::WString& property) override
    {
        STQDBL_OP("attribute", vrk::WString());
        return W(find(property).array ? L"array" : L"scalar");
    }
    int32_t typeCode(const vrk::WString& property) override { STQDBL_OP("typeCode", 0); return find(property).code; }
    Type* referencedType(const vrk::WString& property) override
    {
        STQDBL_OP("referencedType", nullptr);
        const PropertyDef& p = find(property);
        // Code 40 marks the properties whose values are references; ObjectImpl tests the same code
        // and keeps them apart from ordinary values. The referenced name must be a type of the
        // schema.
        if (p.code != 40)
            throw Exception(kNoProperty);
        return new TypeImpl(FindType(p.referenced));
    }
    ValueContainer* allowedTexts(const vrk::WString& property) override
    {
        STQDBL_OP("allowedTexts", nullptr);
        Elements e{23};
        e.texts = find(property).allowed;
        return new ContainerImpl(std::move(e));
    }
    Definition* definition(const vrk::WString& property) override
    {
        STQDBL_OP("definition", nullptr);
        const PropertyDef& p = find(property);
        return new DefinitionImpl(p.code, p.array ? 1 : 0, p.definitionValue);
    }
    int32_t hasProperty(const vrk::WString& property) override
    {
        STQDBL_OP("hasProperty", 0);
        return def_->find(S(property)) ? 1 : 0;
    }

private:
    const PropertyDef& find(const vrk::WString& property) const
    {
        const PropertyDef* p = def_->find(S(property));
        if (!p)
            throw Exception(kNoProperty);
        return *p;
    }
    const TypeDef* def_;
};

// Used for a type name the schema does not know, so that type() can return a reference. It lives
// as long as the program, because TypeImpl keeps its address.
const TypeDef kNoType{L"", L"", {}};

class SchemaImpl : public Counted<Schema> {
public:
    const char* kind() const override { return "Schema"; }
    InstList* types() override
    {
        STQDBL_OP("types", nullptr);
        auto* list = new InstListImpl;
        // Bound by reference because the address of t goes into the TypeImpl; a loop copy would be
        // gone after each turn.
        for (const TypeDef& t : SchemaTypes())
            list->adopt(new TypeImpl(&t));
        return list;
    }
    Type* typeByName(const vrk::WString& name) override
    {
        STQDBL_OP("typeByName", nullptr);
        const TypeDef* t = FindType(S(name));
        if (!t)
            throw Exception(kNotSupported);
        return new TypeImpl(t);
    }
    Type* typeOf(Object* object) override;
};

// ---- Objects with the extended interface.

template <typename Primary>
class Extended : public Counted<Primary, ExtendedObject> {
public:
    // The public operations log once, convert the strings and call a protected virtual, the
    // setters of numbers by way of put. A class overrides just the virtuals it supports; the
    // others end in kNotSupported after the call was logged.
    Value* value(const vrk::WString& name) override { STQDBL_XOP("value", nullptr); return valueOf(S(name)); }
    uint8_t byteOf(const vrk::WString& key) override { STQDBL_XOP("byteOf", 0); return byteFor(S(key)); }
    void addProperty(const vrk::WString& name, int32_t code) override
    {
        STQDBL_XOP("addProperty");
        add(S(name), code);
    }
    vrk::WString text(const vrk::WString& key) override { STQDBL_XOP("text", vrk::WString()); return W(textFor(S(key))); }
    InstList* instances(const vrk::WString& text) override { STQDBL_XOP("instances", nullptr); return instancesOf(S(text)); }
    void setType5(const vrk::WString& n, uint8_t v) override { STQDBL_XOP("setType5"); put(n, 5, v); }
    void setType6(const vrk::WString& n, uint16_t v) override { STQDBL_XOP("setType6"); put(n, 6, v); }
    void setType7(const vrk::WString& n, uint32_t v) override { STQDBL_XOP("setType7"); put(n, 7, v); }
    void setType8(const vrk::WString& n, uint64_t v) override { STQDBL_XOP("setType8"); put(n, 8, v); }
    void setType1(const vrk::WString& n, int8_t v) override { STQDBL_XOP("setType1"); put(n, 1, v); }
    void setType2(const vrk::WString& n, int16_t v) override { STQDBL_XOP("setType2"); put(n, 2, v); }
    void setType3(const vrk::WString& n, int32_t v) override { STQDBL_XOP("setType3"); put(n, 3, v); }
    void setType4(const vrk::WString& n, int64_t v) override { STQDBL_XOP("setType4"); put(n, 4, v); }
    void setType9(const vrk::WString& n, float v) override { STQDBL_XOP("setType9"); put(n, 9, v); }
    void setType10(const vrk::WString& n, double v) override { STQDBL_XOP("setType10"); put(n, 10, v); }
    void setText(const vrk::WString& n, const vrk::WString& v) override
    {
        STQDBL_XOP("setText");
        Elements e{23};
        e.texts.push_back(S(v));
        store(S(n), std::move(e));
    }
    void setType30(const vrk::WString& n, const void* record) override
    {
        STQDBL_XOP("setType30");
        Record16 r;
        std::memcpy(&r, record, sizeof r);
        put(n, 30, r);
    }
    void setReferences(const vrk::WString& name, InstList* targets) override
    {
        STQDBL_XOP("setReferences");
        referTo(S(name), static_cast<InstListImpl*>(targets));
    }

protected:
    Unknown* facetFor(const Iid& iid) override
    {
        // Both interfaces are parts of one object with one count, so the cast picks the part whose
        // operations the caller asked for. Null makes query throw.
        return SameIid(iid, kExtendedObjectIid) ? static_cast<ExtendedObject*>(this) : nullptr;
    }
    virtual Value* valueOf(const std::wstring&) { throw Exception(kNotSupported); }
    virtual uint8_t byteFor(const std::wstring&) { throw Exception(kNotSupported); }
    virtual void add(const std::wstring&, int32_t) { throw Exception(kNotSupported); }
    virtual std::wstring textFor(const std::wstring&) { throw Exception(kNotSupported); }
    virtual InstList* instancesOf(const std::wstring&) { throw Exception(kNotSupported); }
    virtual void store(const std::wstring&, Elements) { throw Exception(kNotSupported); }
    virtual void referTo(const std::wstring&, InstListImpl*) { throw Exception(kNotSupported); }

private:
    template <typename T>
    void put(const vrk::WString& name, int32_t code, const T& value)
    {
        Elements e{code};
        auto* p = reinterpret_cast<const uint8_t*>(&value);
        e.bytes.assign(p, p + sizeof(T));
        store(S(name), std::move(e));
    }
};

class StoreImpl : public Extended<Store> {
public:
    // The store edits its own copy. Changes reach DurableStores on commit and are lost when the
    // store goes without one.
    explicit StoreImpl(StoreData work) : work_(std::move(work)) {}
    const char* kind() const override { return "Store"; }
    StoreData& work() { return work_; }

    vrk::WString location() override { STQDBL_OP("location", vrk::WString()); return W(work_.location); }
    vrk::WString storeType() override { STQDBL_OP("storeType", vrk::WString()); return W(work_.storeType); }
    void commit() override
    {
        STQDBL_OP("commit");
        // Replaces the whole durable entry with a copy, so of two stores open on one location the
        // later commit wins and drops what the earlier one saved. Changes made after this need a
        // further commit.
        DurableStores()[work_.location] = work_;
    }
    Object* createObject(const vrk::WString& typeName) override;
    Object* objectFromKey(const vrk::WString& key) override;
    Schema* schema() override { STQDBL_OP("schema", nullptr); return new SchemaImpl; }

protected:
    InstList* instancesOf(const std::wstring& query) override;

private:
    StoreData work_;
};

class ObjectImpl : public Extended<Object> {
public:
    // The reference keeps the store alive as long as the object. The object itself holds just an
    // id and no pointer to its record.
    ObjectImpl(StoreImpl* store, int32_t id) : store_(store), id_(id)
    {
        Quiet quiet;
        store_->addRef();
    }
    ~ObjectImpl() override { ReleaseQuietly(static_cast<Store*>(store_)); }
    const char* kind() const override { return "Object"; }
    int32_t id() const { return id_; }
    StoreImpl* owner() const { return store_; }
    // Looks the record up on each call, so handles to one id share its data, and a deleted object
    // is noticed through kNoObject.
    ObjectData& data() const
    {
        auto it = store_->work().objects.find(id_);
        if (it == store_->work().objects.end())
            throw Exception(kNoObject);
        return it->second;
    }
    const TypeDef& type() const
    {
        const TypeDef* t = FindType(data().type);
        return t ? *t : kNoType;
    }

    vrk::WString key() override
    {
        STQDBL_OP("key", vrk::WString());
        // Called for its check: a deleted object throws here instead of giving a key.
        data();
        std::wstring key(1, L'K');
        key += std::to_wstring(id_);
        return W(key);
    }
    ArrayProperty* arrayProperty(const vrk::WString& name) override;
    Object* createChild(const vrk::WString& relation) override
    {
        STQDBL_OP("createChild", nullptr);
        return makeChild(S(relation), L"Part");
    }
    Object* createChildOfType(const vrk::WString& relation, Type* type) override
    {
        STQDBL_OP("createChildOfType", nullptr);
        return makeChild(S(relation), static_cast<TypeImpl*>(type)->def()->name);
    }
    void deleteChild(const vrk::WString& relation, Object* child) override
    {
        STQDBL_OP("deleteChild");
        // The child must stand under this relation; the same child under another relation name
        // ends in kNoObject. An unknown relation gets an empty list here and fails the same way.
        auto& list = data().children[S(relation)];
        int32_t childId = static_cast<ObjectImpl*>(child)->id_;
        auto it = std::find(list.begin(), list.end(), childId);
        if (it == list.end())
            throw Exception(kNoObject);
        list.erase(it);
        store_->work().objects.erase(childId);
    }
    void deleteObject() override
    {
        STQDBL_OP("deleteObject");
        // Throws for an object already deleted, which erase alone would ignore.
        data();
        // Other handles to this object still exist, but their next data() throws kNoObject.
        // Reference lists may still hold the id; instancesOf leaves it out.
        store_->work().objects.erase(id_);
    }
    Store* store() override
    {
        STQDBL_OP("store", nullptr);
        Quiet quiet;
        store_->addRef();
        return store_;
    }

    // The definition of a property of the object (its type's or one added).
    PropertyDef property(const std::wstring& name) const
    {
        // The type's own definition wins. For an added property just the code is stored under its
        // name, so the definition is built here and returned by value.
        if (const PropertyDef* p = type().find(name))
            return *p;
        auto added = data().added.find(name);
        if (added == data().added.end())
            throw Exception(kNoProperty);
        return PropertyDef{name, added->second};
    }

protected:
    Value* valueOf(const std::wstring& name) override
    {
        PropertyDef p = property(name);
        auto it = data().values.find(name);
        Elements e = it != data().values.end() ? it->second : Elements{p.code};
        // An unset single value reads as a default: one empty text, or zero bytes of the
        // property's width. For code 3, getType3 then returns 0. An unset array stays an empty
        // run.
        if (it == data().values.end() && !p.array) {
            if (IsTextCode(p.code))
                e.texts.push_back(L"");
            else
                e.bytes.assign(static_cast<size_t>(ElementSize(p.code)), 0);
        }
        bool scalar = !p.array && e.count() == 1; // before e is moved from
        return new ValueImpl(std::move(e), scalar);
    }
    void add(const std::wstring& name, int32_t code) override
    {
        if (type().find(name) || data().added.count(name))
            throw Exception(-1803);
        data().added[name] = code;
    }
    // A value of another kind or width than the property's is refused.
    void store(const std::wstring& name, Elements e) override
    {
        PropertyDef p = property(name);
        bool text = IsTextCode(p.code);
        // The same width is enough, so setType7 on a code 3 property passes, and 4294967295 reads
        // back through getType3 as -1. References go through referTo and arrays through the array
        // property.
        if (p.code == 40 || p.array || text != IsTextCode(e.code) ||
            (!text && ElementSize(e.code) != ElementSize(p.code)))
            throw Exception(kWrongKind);
        e.code = p.code;
        data().values[name] = std::move(e);
    }
    InstList* instancesOf(const std::wstring& name) override
    {
        if (property(name).code != 40)
            throw Exception(kNoProperty);
        auto* list = new InstListImpl;
        for (int32_t target : data().references[name]) {
            if (store_->work().objects.count(target))
                list->adopt(static_cast<Object*>(new ObjectImpl(store_, target)));
        }
        return list;
    }
    void referTo(const std::wstring& name, InstListImpl* targets) override
    {
        if (property(name).code != 40)
            throw Exception(kNoProperty);
        // Order and duplicates are kept. The ids are later looked up in this object's own store,
        // so the targets must belong to it.
        std::vector<int32_t> ids;
        for (Unknown* item : targets->items())
            ids.push_back(static_cast<ObjectImpl*>(static_cast<Object*>(item))->id_);
        data().references[name] = ids;
    }

private:
    Object* makeChild(const std::wstring& relation, const std::wstring& type)
    {
        if (!FindType(type))
            throw Exception(kNotSupported);
        // Fetched before the id is taken, so a deleted parent throws with nothing changed. The
        // reference is used again after the insertion, so objects must be a container that keeps
        // references valid then, as std::map does.
        ObjectData& parent = data();
        int32_t id = store_->work().nextId++;
        store_->work().objects[id] = ObjectData{type};
        parent.children[relation].push_back(id);
        return new ObjectImpl(store_, id);
    }

    StoreImpl* store_;
    int32_t id_;
};

Type* SchemaImpl::typeOf(Object* object)
{
    STQDBL_OP("typeOf", nullptr);
    // The object must belong to a store; configuration and store-type objects are of another
    // class.
    return new TypeImpl(&static_cast<ObjectImpl*>(object)->type());
}

Object* StoreImpl::createObject(const vrk::WString& typeName)
{
    STQDBL_OP("createObject", nullptr);
    if (!FindType(S(typeName)))
        throw Exception(kNotSupported);
    // Ids count up and are not reused within this working copy, so the key of a deleted object
    // does not come to mean a new one.
    int32_t id = work_.nextId++;
    work_.objects[id] = ObjectData{S(typeName)};
    return new ObjectImpl(this, id);
}

Object* StoreImpl::objectFromKey(const vrk::WString& key)
{
    STQDBL_OP("objectFromKey", nullptr);
    std::wstring k = S(key);
    // K12 gives 12, and so does K12x, since wcstol stops at the first non-digit. A text without
    // the K, or with nothing after it, is looked up as id 0.
    int32_t id = k.size() > 1 && k[0] == L'K' ? static_cast<int32_t>(std::wcstol(k.c_str() + 1, nullptr, 10)) : 0;
    if (!work_.objects.count(id))
        throw Exception(kNoKey);
    return new ObjectImpl(this, id);
}

InstList* StoreImpl::instancesOf(const std::wstring& query)
{
    Query q = ParseQuery(query);
    auto* list = new InstListImpl;
    for (auto& [id, object] : work_.objects) {
        if (q.matches(object))
            list->adopt(static_cast<Object*>(new ObjectImpl(this, id)));
    }
    return list;
}

// ---- Array properties.

class ArrayPropertyImpl : public Counted<ArrayProperty> {
public:
    ArrayPropertyImpl(ObjectImpl* object, std::wstring name, int32_t code)
        : object_(object), name_(std::move(name)), code_(code)
    {
        Quiet quiet;
        object_->addRef();
    }
    ~ArrayPropertyImpl() override { ReleaseQuietly(static_cast<Object*>(object_)); }
    const char* kind() const override { return "ArrayProperty"; }

    int64_t count() override { STQDBL_OP("count", 0); return elements().count(); }
    int32_t elementType() override { STQDBL_OP("elementType", 0); return code_; }
    void setElementType(int32_t type) override
    {
        STQDBL_OP("setElementType");
        if (type != code_)
            throw Exception(kWrongElementType);
    }
    void append(ValueContainer* run) override
    {
        STQDBL_OP("append");
        // A view passed as run becomes an owned copy in its elements(), so a piece of this same
        // array can be appended without the insertion reading what it moves.
        splice(elements().count(), static_cast<ContainerImpl*>(run)->elements());
    }
    ValueContainer* elements(int64_t start, int64_t count) override
    {
        STQDBL_OP("elements", nullptr);
        const Elements& all = elements();
        // For 5 elements, start 3 with count 2 passes, start 3 with count 3 does not, and start 5
        // with count 0 gives an empty view.
        if (start < 0 || count < 0 || start + count > all.count())
            throw Exception(kNotSupported);
        // Nothing is copied yet: the container calls back for the run when it needs it. The
        // captured this stays valid because the container holds a reference on the array property.
        return new ContainerImpl(static_cast<ArrayProperty*>(this), [this]() -> const Elements& { return elements(); },
                                 code_, start, count);
    }
    void insert(int64_t index, ValueContainer* run) override
    {
        STQDBL_OP("insert");
        if (index < 0 || index > elements().count())
            throw Exception(kNotSupported);
        splice(index, static_cast<ContainerImpl*>(run)->elements());
    }

private:
    Elements& elements()
    {
        // Creates the run on first access, even from count, and the code is set because a new
        // entry does not know it. Operations fetch the run anew instead of storing the reference,
        // so deletion of the object shows as kNoObject.
        Elements& e = object_->data().values[name_];
        e.code = code_;
        return e;
    }
    void splice(int64_t at, const Elements& run)
    {
        Elements& e = elements();
        if (IsTextCode(code_)) {
            e.texts.insert(e.texts.begin() + at, run.texts.begin(), run.texts.end());
        } else {
            // Widths are compared, not codes, as in ObjectImpl::store. A run without bytes passes
            // whatever its code, so an empty container can be added to any array of numbers.
            if (ElementSize(run.code) != ElementSize(code_) && !run.bytes.empty())
                throw Exception(kWrongElementType);
            e.bytes.insert(e.bytes.begin() + static_cast<ptrdiff_t>(at * ElementSize(code_)), run.bytes.begin(),
                           run.bytes.end());
        }
    }

    ObjectImpl* object_;
    std::wstring name_;
    int32_t code_;
};

ArrayProperty* ObjectImpl::arrayProperty(const vrk::WString& name)
{
    STQDBL_OP("arrayProperty", nullptr);
    PropertyDef p = property(S(name));
    if (!p.array)
        throw Exception(kNoProperty);
    return new ArrayPropertyImpl(this, p.name, p.code);
}

// ---- The configuration object and its store types.

class StoreTypeImpl : public Extended<Object> {
public:
    // An object without a store behind it. Operations that would need one are still logged and
    // return empty in a dry run; otherwise they throw kNotSupported.
    StoreTypeImpl(std::wstring name, std::wstring version, uint8_t import, uint8_t exportFlag)
        : name_(std::move(name)), version_(std::move(version)), import_(import), export_(exportFlag)
    {
    }
    const char* kind() const override { return "Object"; }
    vrk::WString key() override { STQDBL_OP("key", vrk::WString()); return W(name_); }
    ArrayProperty* arrayProperty(const vrk::WString&) override { STQDBL_OP("arrayProperty", nullptr); throw Exception(kNotSupported); }
    Object* createChild(const vrk::WString&) override { STQDBL_OP("createChild", nullptr); throw Exception(kNotSupported); }
    Object* createChildOfType(const vrk::WString&, Type*) override { STQDBL_OP("createChildOfType", nullptr); throw Exception(kNotSupported); }
    void deleteChild(const vrk::WString&, Object*) override { STQDBL_OP("deleteChild"); throw Exception(kNotSupported); }
    void deleteObject() override { STQDBL_OP("deleteObject"); throw Exception(kNotSupported); }
    Store* store() override { STQDBL_OP("store", nullptr); throw Exception(kNotSupported); }

protected:
    std::wstring textFor(const std::wstring& key) override
    {
        if (key == L"name") return name_;
        if (key == L"version") return version_;
        // The name xml gives the description "xml store" and the alias stq.xml.
        if (key == L"description") return name_ + std::wstring(L" store");
        if (key == L"alias") return std::wstring(L"stq.").append(name_);
        throw Exception(kNoProperty);
    }
    uint8_t byteFor(const std::wstring& key) override
    {
        if (key == L"importsupported") return import_;
        if (key == L"exportsupported") return export_;
        throw Exception(kNoProperty);
    }

private:
    std::wstring name_, version_;
    uint8_t import_, export_;
};

class ConfigurationImpl : public StoreTypeImpl {
public:
    // Inherits the text and flag answers and adds the list of store types. The instances operation
    // takes a path here, where an object of a store takes a property name and a store takes a
    // query.
    ConfigurationImpl() : StoreTypeImpl(L"qx.stq.config.datastore", L"1.0.1", 0, 0) {}

protected:
    InstList* instancesOf(const std::wstring& path) override
    {
        if (path != kStoreTypesPath)
            throw Exception(kBadQuery);
        auto* list = new InstListImpl;
        list->adopt(static_cast<Object*>(new StoreTypeImpl(L"xml", L"2.1", 1, 1)));
        list->adopt(static_cast<Object*>(new StoreTypeImpl(L"sql", L"5.0", 1, 0)));
        list->adopt(static_cast<Object*>(new StoreTypeImpl(L"memory", L"1.0", 0, 0)));
        return list;
    }
};

// ---- The environment.

class EnvironmentImpl : public Counted<Environment> {
public:
    const char* kind() const override { return "Environment"; }
    Object* configuration(const vrk::WString& name, int32_t) override
    {
        STQDBL_OP("configuration", nullptr);
        if (S(name) != L"qx.stq.config.datastore")
            throw Exception(kNotSupported);
        return new ConfigurationImpl;
    }
    Store* createStore(const vrk::WString& kind, const vrk::WString& storeType, const vrk::WString& location,
                       int32_t) override
    {
        STQDBL_OP("createStore", nullptr);
        check(kind);
        auto& stores = DurableStores();
        if (stores.count(S(location)))
            throw Exception(kStoreExists);
        StoreData data{S(storeType), S(location)};
        // The empty store is durable at once: a second createStore at this location fails, and
        // openStore finds it before the first commit. The returned store works on a copy of its
        // own.
        stores[data.location] = data;
        return new StoreImpl(data);
    }
    Store* openStore(const vrk::WString& kind, const vrk::WString&, const vrk::WString& location, int32_t,
                     int32_t) override
    {
        STQDBL_OP("openStore", nullptr);
        check(kind);
        auto it = DurableStores().find(S(location));
        if (it == DurableStores().end())
            throw Exception(kNoStore);
        // Copies the durable data, so this store does not see commits that other stores make after
        // it was opened. The store type passed in plays no part; the stored one is kept.
        return new StoreImpl(it->second);
    }

private:
    static void check(const vrk::WString& kind)
    {
        if (S(kind) != L"STQ")
            throw Exception(kNotSupported);
    }
};

} // namespace

// The caller owns the first reference. Creation here does not pass through Enter, so it is not
// logged and works in a dry run.
Environment* NewEnvironment()
{
    return new EnvironmentImpl;
}

ValueContainer* NewContainer()
{
    return new ContainerImpl;
}

InstList* NewInstList()
{
    return new InstListImpl;
}

// Builds one object of the named kind with whatever it needs around it. The casts choose the
// interface whose address the caller gets, which matters for classes with two.
Unknown* NewOfKind(const char* kind)
{
    std::string k = kind;
    if (k == "Environment") return static_cast<Environment*>(new EnvironmentImpl);
    if (k == "ValueContainer") return static_cast<ValueContainer*>(new ContainerImpl);
    if (k == "InstList") return static_cast<InstList*>(new InstListImpl);
    if (k == "Schema") return static_cast<Schema*>(new SchemaImpl);
    if (k == "Type") return static_cast<Type*>(new TypeImpl(&SchemaTypes()[1]));
    if (k == "Definition") return static_cast<Definition*>(new DefinitionImpl(3, 0, 0));
    if (k == "Value") return static_cast<Value*>(new ValueImpl(Elements{3}, true));
    StoreImpl* store = new StoreImpl(StoreData{L"memory", L"slot-test"});
    if (k == "Store") return static_cast<Store*>(store);
    if (k == "ExtendedObject") {
        auto* facet = static_cast<ExtendedObject*>(store);
        return facet;
    }
    int32_t id = store->work().nextId++;
    // Written straight into the model because createObject would log the call and return null in a
    // dry run.
    store->work().objects[id] = ObjectData{L"Sample"};
    auto* object = new ObjectImpl(store, id);
    // The object has its own reference on the store: outside a dry run the count goes from 1 to 2
    // and back to 1, and the store then goes with the object.
    store->release();
    if (k == "Object") return static_cast<Object*>(object);
    if (k == "ArrayProperty") {
        // The name and code are taken as given, without the schema check that arrayProperty makes.
        auto* array = new ArrayPropertyImpl(object, L"series", 3);
        object->release();
        return static_cast<ArrayProperty*>(array);
    }
    object->release();
    return nullptr;
}

} // namespace stqdbl

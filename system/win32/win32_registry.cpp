#include "system/win32/win32_services.h"

#include <cstring>

namespace fl {

namespace {

// A value name the system can be given whole; a NUL inside would name another value.
std::wstring ValueName(TextView name) {
  if (HasNul(name)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  return ToWide(name);
}

// The value's type and data, read again when it grew between the size query and the read.
LONG QueryData(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  while (rc == ERROR_SUCCESS) {
    data.assign(size + sizeof(wchar_t), 0);
    DWORD got = size;
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &got);
    if (rc == ERROR_SUCCESS) {
      data.resize(got);
      break;
    }
    if (rc != ERROR_MORE_DATA) break;
    size = got > size ? got : size * 2 + 16;
    rc = ERROR_SUCCESS;
  }
  return rc;
}

// Value names can be far longer than key names, so their longest length is asked first.
std::vector<Text> ValueNamesOf(HKEY key) {
  DWORD max_value = 0;
  LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &max_value, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) throw SystemErrorFromCode(rc);
  std::vector<wchar_t> buffer(max_value + 1);
  std::vector<Text> names;
  for (DWORD index = 0;;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    rc = RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {  // a longer name was added after the size query
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS) throw SystemErrorFromCode(rc);
    names.push_back(FromWide(std::wstring_view(buffer.data(), length)));
    ++index;
  }
  return names;
}

Text KeyName(RegRoot root, TextView path) {
  const char16_t* name = root == RegRoot::CurrentUser   ? u"HKEY_CURRENT_USER"
                         : root == RegRoot::ClassesRoot ? u"HKEY_CLASSES_ROOT"
                                                        : u"HKEY_LOCAL_MACHINE";
  return Text(name) + u"\\" + Text(path);
}

// A key that exists but could not be opened or made: the system's code and the key's name.
SystemError KeyError(RegRoot root, TextView path, DWORD code) {
  return SystemError(code, SystemErrorFromCode(code).Message(), KeyName(root, path));
}

}  // namespace

SystemError Win32RegistryKey::Failed(DWORD code) const {
  return SystemError(code, SystemErrorFromCode(code).Message(), name_);
}

Text Win32RegistryKey::ReadString(TextView name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  const LONG rc = QueryData(key_.get(), ValueName(name), type, data);
  if (rc == ERROR_FILE_NOT_FOUND) return Text();
  if (rc != ERROR_SUCCESS) throw Failed(rc);
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw Failed(ERROR_DATATYPE_MISMATCH);
  Text text(data.size() / sizeof(char16_t), u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
  const size_t nul = text.find(u'\0');
  if (nul != Text::npos) text.resize(nul);
  return text;
}

uint32_t Win32RegistryKey::ReadInteger(TextView name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  const LONG rc = QueryData(key_.get(), ValueName(name), type, data);
  if (rc != ERROR_SUCCESS) throw Failed(rc);
  if (type != REG_DWORD || data.size() != sizeof(uint32_t)) throw Failed(ERROR_DATATYPE_MISMATCH);
  uint32_t value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

bool Win32RegistryKey::QueryValue(TextView name, uint32_t& type, uint32_t& size) {
  if (HasNul(name)) return false;
  DWORD t = 0, s = 0;
  const std::wstring wide = ToWide(name);
  if (RegQueryValueExW(key_.get(), wide.c_str(), nullptr, &t, nullptr, &s) != ERROR_SUCCESS)
    return false;
  type = t;
  size = s;
  return true;
}

// A value shorter than asked for leaves zero bytes at the end; a longer one is an error.
Bytes Win32RegistryKey::ReadBytes(TextView name, uint32_t size) {
  const std::wstring wide = ValueName(name);
  Bytes data(size > 0 ? size : 1, 0);
  DWORD got = size;
  const LONG rc = RegQueryValueExW(key_.get(), wide.c_str(), nullptr, nullptr, data.data(), &got);
  if (rc != ERROR_SUCCESS) throw Failed(rc);
  data.resize(size);
  return data;
}

std::vector<Text> Win32RegistryKey::ValueNames() {
  try {
    return ValueNamesOf(key_.get());
  } catch (const SystemError& e) {
    throw Failed(e.Code());  // the same failure, naming the key
  }
}

// Key names are at most 255 characters, so no size query is needed first.
std::vector<Text> Win32RegistryKey::SubKeyNames() {
  wchar_t buffer[256];
  std::vector<Text> names;
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    const LONG rc =
        RegEnumKeyExW(key_.get(), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) throw Failed(rc);
    names.push_back(FromWide(std::wstring_view(buffer, length)));
  }
  return names;
}

// One RegEnumValueW a value brings name, type and data together. The buffers start large
// enough for nearly every value and grow when one is not, so no size query is needed; an
// export of a large branch costs about one registry call a value this way.
std::vector<RegValue> Win32RegistryKey::ReadValues() {
  std::vector<wchar_t> name(256);
  std::vector<BYTE> data(4096);
  std::vector<RegValue> values;
  for (DWORD index = 0;;) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    const LONG rc = RegEnumValueW(key_.get(), index, name.data(), &name_length, nullptr, &type,
                                  data.data(), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {  // retry the same index with room for the longest name
      name.resize(16384);
      data.resize(size > data.size() ? size : data.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS) throw Failed(rc);
    values.push_back(RegValue{FromWide(std::wstring_view(name.data(), name_length)), type,
                              Bytes(data.begin(), data.begin() + size)});
    ++index;
  }
  return values;
}

bool Win32RegistryKey::HasSubKeys() {
  DWORD subkeys = 0;
  const LONG rc = RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) throw Failed(rc);
  return subkeys > 0;
}

void Win32RegistryKey::WriteString(TextView name, TextView text) {
  const std::wstring wide_name = ValueName(name);
  const std::wstring data = ToWide(text);
  if (data.size() >= MAXDWORD / sizeof(wchar_t)) throw Failed(ERROR_INVALID_PARAMETER);
  const size_t bytes = (data.size() + 1) * sizeof(wchar_t);
  const LONG rc =
      RegSetValueExW(key_.get(), wide_name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes));
  if (rc != ERROR_SUCCESS) throw Failed(rc);
}

void Win32RegistryKey::WriteValue(TextView name, uint32_t type, const Bytes& data) {
  const std::wstring wide_name = ValueName(name);
  if (data.size() >= MAXDWORD) throw Failed(ERROR_INVALID_PARAMETER);
  const LONG rc = RegSetValueExW(key_.get(), wide_name.c_str(), 0, type, data.data(),
                                 static_cast<DWORD>(data.size()));
  if (rc != ERROR_SUCCESS) throw Failed(rc);
}

bool Win32RegistryKey::DeleteValue(TextView name) {
  if (HasNul(name)) return false;
  const std::wstring wide = ToWide(name);
  const LONG rc = RegDeleteValueW(key_.get(), wide.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

std::unique_ptr<RegistryKey> Win32Registry::Open(RegRoot root, TextView path, RegAccess access) {
  if (HasNul(path)) throw KeyError(root, path, ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  HKEY key = nullptr;
  const REGSAM sam = access == RegAccess::ReadOnly ? KEY_READ : KEY_ALL_ACCESS;
  const LONG rc = RegOpenKeyExW(RootKey(root), wide.c_str(), 0, sam, &key);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return nullptr;
  if (rc != ERROR_SUCCESS) throw KeyError(root, path, static_cast<DWORD>(rc));
  return std::make_unique<Win32RegistryKey>(key, KeyName(root, path));
}

std::unique_ptr<RegistryKey> Win32Registry::Create(RegRoot root, TextView path) {
  if (HasNul(path)) throw KeyError(root, path, ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  HKEY key = nullptr;
  const LONG rc = RegCreateKeyExW(RootKey(root), wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) throw KeyError(root, path, static_cast<DWORD>(rc));
  return std::make_unique<Win32RegistryKey>(key, KeyName(root, path));
}

// An empty path would empty the root itself, which no caller means: it is refused.
bool Win32Registry::DeleteTree(RegRoot root, TextView path) {
  if (path.empty() || HasNul(path)) return false;
  const std::wstring wide = ToWide(path);
  const LONG rc = RegDeleteTreeW(RootKey(root), wide.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace fl

// The page's local storage, or null where there is none or reading the
// property itself throws (a storage-disabled web view raises on access).
// Every reader goes through this and treats null as "nothing stored".
export function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

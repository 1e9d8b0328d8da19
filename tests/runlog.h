// The texts a run writes into its log, as the tests expect them, whether they read the
// test double's record or the progress window: the start of each search over its root
// and its finding no file there, the start of the pass, the release of the lists, the
// end of a run or its cancel.
#pragma once

#include <string>

inline std::string SourceSearchText(const std::string& root) { return "■検索元の検索を開始します\r\n" + root + "\r\n"; }
inline std::string TargetSearchText(const std::string& root) { return "■検索先の検索を開始します\r\n" + root + "\r\n"; }
inline std::string SourceEmptyText(const std::string& root) { return "検索結果：検索元にファイルがありません\r\n" + root + "\r\n"; }
inline std::string TargetEmptyText(const std::string& root) { return "検索結果：検索先にファイルがありません\r\n" + root + "\r\n"; }
inline constexpr char PassText[] = "■ファイルの比較及び削除を開始します\r\n";
inline constexpr char ReleaseText[] = "■使用したメモリーを解放します。\r\n";
inline constexpr char EndText[] = "■処理が終了しました\r\n";
inline constexpr char CancelText[] = "■処理が中断されました\r\n";

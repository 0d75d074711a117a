#!/usr/bin/perl
# installed_ide.pl ROOT PACKAGES OUT: the registry of an installed RAD Studio 11 as its
# installer leaves it in a 32-bit prefix (HKLM\SOFTWARE\Embarcadero), installed in the
# Windows folder ROOT, as a registry script (UTF-16LE with its mark, CR LF) for regedit.
# The version key with PACKAGES catalogue entries of four keys each and every value type,
# the keys beside it, and keys of other products and instances that a capture leaves out.
use strict;
use warnings;
use Encode qw(encode);

my ($root, $packages, $out) = @ARGV;
die "usage: installed_ide.pl ROOT PACKAGES OUT\n" unless defined $out;

my $cat = 'C:\users\Public\Documents\Embarcadero\Studio\22.0\CatalogRepository';
my $old = '22.0.46141.0937';  # an earlier build's package folders
my $hk = 'HKEY_LOCAL_MACHINE\SOFTWARE\Embarcadero';
my $v = "$hk\\BDS\\22.0";

sub qt { my ($s) = @_; $s =~ s/\\/\\\\/g; $s =~ s/"/\\"/g; return "\"$s\""; }
sub sz { my ($n, $s) = @_; return ($n eq '@' ? '@' : qt($n)) . '=' . qt($s); }
sub dw { my ($n, $x) = @_; return qt($n) . sprintf('=dword:%08x', $x); }
# Bytes as regedit writes them: 25 to a line, continued with a backslash.
sub hexdata {
  my ($n, $type, $bytes) = @_;
  my @b = map { sprintf '%02x', ord } split //, $bytes;
  my $s = qt($n) . "=$type:";
  for my $i (0 .. $#b) {
    $s .= $b[$i];
    $s .= ',' if $i < $#b;
    $s .= "\\\r\n  " if $i < $#b && ($i + 1) % 25 == 0;
  }
  return $s;
}
sub utf16 { return encode('UTF-16LE', $_[0]); }
sub expand { return hexdata($_[0], 'hex(2)', utf16("$_[1]\0")); }
sub multi { return hexdata($_[0], 'hex(7)', utf16(join('', map { "$_\0" } @{$_[1]}) . "\0")); }

my @keys;
sub key { my ($k, @values) = @_; push @keys, join("\r\n", "[$k]", @values); }

key($hk);
key("$hk\\BDS");
key($v, sz('App', "$root\\bin\\bds.exe"), dw('Compatible', 1), sz('InstallLanguage', 'EN'),
    sz('ProductVersion', '28'), sz('RegCompany', 'Installer Company'),
    dw('RegMergeTimeStamp', 0x5f3a1c2b), sz('RegOwner', 'Installer Owner'),
    sz('RootDir', "$root\\"), dw('UseSharedFiles', 1),
    hexdata('Signature', 'hex', join('', map { chr($_ * 37 % 256) } 0 .. 60)));
key("$v\\ActiveX Controls");
key("$v\\Code Cache", sz('Kept', 'a key named like a cache is part of the image'));
key("$v\\Environment Variables",
    expand('BDSPATHS', "$root\\bin;$root\\bin64;%PATH%"),
    sz('IBREDISTDIR', '$(PUBLIC)\Documents\Embarcadero\Interbase\redist\InterBase2020'),
    sz('BDSCatalogRepositoryAllUsers', $cat));
key("$v\\InstalledUpdates", sz('Main Product Update', 'Delphi 11 and C++Builder 11 Update 3'));
key("$v\\Known IDE Packages", map { sz("\$(BDS)\\Bin\\ide$_" . '280.bpl', "IDE package $_") } 1 .. 40);
key("$v\\Known Packages", map { sz("$root\\bin\\dclpkg$_" . '280.bpl', "Design package $_") } 1 .. 60);
for my $p (qw(Win32 Win64 Android64)) {
  key("$v\\Library\\$p",
      sz('Search Path', "\$(BDSLIB)\\\$(Platform)\\release;$root\\Imports"),
      multi('Dirs', ["$root\\lib\\$p\\release", "$cat\\Pkg0001\\lib", '$(BDS)\include']),
      hexdata('Big', 'hex(b)', pack('V2', 0x89abcdef, 0x01234567)),
      hexdata('Nothing', 'hex(0)', ''),
      hexdata('Notes', 'hex(1)', utf16("first line\r\nsecond line in $root\0")),
      hexdata('Odd', 'hex(4)', "\x01\x02\x03"));
}
key("$v\\PlatformSDKs");
key("$v\\PlatformSDKs\\AndroidSDK25.2.5_32bit.sdk",
    sz('SDKAdbPath', "$cat\\AndroidSDK-2525-$old\\platform-tools\\adb.exe"),
    sz('JDKPath', 'C:\Program Files\Eclipse Adoptium\jdk-11.0.15.10-hotspot'),
    sz('NDKBasePath', "$cat\\AndroidNDK-21-$old\\android-ndk-r21"));
key("$v\\CatalogRepository", sz('CatalogRepositoryDir', $cat));
key("$v\\CatalogRepository\\Elements");
for my $i (1 .. $packages) {
  my $id = sprintf 'Pkg%04d', $i;
  my $e = "$v\\CatalogRepository\\Elements\\$id";
  key($e, sz('Id', $id), sz('Name', "Package $i \x{8568}"), sz('TargetPath', "$cat\\$id"),
      dw('Size', $i * 1000), hexdata('Hash', 'hex', pack('N*', $i, $i * 7, $i * 13)));
  key("$e\\Install");
  key("$e\\Install\\1", sz('Action', 'CopyFiles'));
  key("$e\\Install\\1\\Params", sz('Path', "$root\\bin\\pkg$i.bpl"),
      expand('Env', "\$(BDS)\\bin;$root\\bin64\\$id"));
}
key("$v\\WelcomePage",
    sz('Background_Dark',
       'C:\ProgramData\Embarcadero\BDS\22.0\Background images\Lights at the Night Circus.jpg'));
key("$hk\\BDS\\21.0", sz('RootDir', 'C:\Older\\'));
key("$hk\\Borland Shared", sz('SharedFilesDir', 'C:\users\Public\Documents\\'));
key("$hk\\FireDAC", sz('FDHOME', 'C:\users\Public\Documents\Embarcadero\Studio\FireDAC'),
    sz('ExplorerPath', '$(BDS)\bin\FDExplorer.exe'));
key("$hk\\InterBase", sz('Installed', 'a value of the parent, not part of the image'));
key("$hk\\InterBase\\Servers", sz('RootDirectory', "$root\\InterBase2020"));
key("$hk\\InterBase\\Servers\\gds_db", sz('RootDirectory', "$root\\InterBase2020\\"),
    sz('RootDirectoryRW', 'C:\ProgramData\Embarcadero\InterBase\gds_db'),
    sz('ServerDirectory', "$root\\InterBase2020\\bin"), dw('RunAsService', 1),
    sz('Version', 'WI-V14.4.0.804'));
key("$hk\\InterBase\\Servers\\other_db", sz('RootDirectory', 'C:\Other InterBase'));
key("$hk\\Locales", sz("$root\\bin\\bds.exe", 'EN'), sz("$root\\bin\\captured_tool.exe", 'DE'));
key("$hk\\Studio", sz('Other', 'another product, not part of the image'));

my $text = "Windows Registry Editor Version 5.00\r\n\r\n" . join("\r\n\r\n", @keys) . "\r\n";
open my $fh, '>:raw', $out or die "installed_ide.pl: cannot write $out: $!\n";
print $fh "\xFF\xFE", encode('UTF-16LE', $text);
close $fh;

#!/usr/bin/perl
# check_imports.pl [--expect-outside=A.dll,B.dll] FILE.exe
#
# Reads the import table and the delay-import table of a 32- or 64-bit PE file and lists
# every library it names that is not one Windows always takes from its own folder: the
# KnownDLLs of Windows 10, ntdll, and comctl32 (which the manifest binds to WinSxS). Exits 0
# when there is none, or with --expect-outside when the outsiders are exactly those given
# (a check of this check).
use strict;
use warnings;

my @known = qw(
  advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
  msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32
  shlwapi user32 wldap32 ws2_32);
my %allowed = map { ("$_.dll" => 1) } @known, qw(ntdll comctl32);

my $expect;
if (@ARGV && $ARGV[0] =~ /^--expect-outside=(.*)$/) {
  $expect = join ',', sort map { lc } split /,/, $1;
  shift @ARGV;
}
@ARGV == 1 or die "usage: check_imports.pl [--expect-outside=LIST] FILE\n";
my $file = $ARGV[0];
open my $fh, '<:raw', $file or die "cannot open $file: $!\n";
my $pe = do { local $/; <$fh> };
close $fh;

sub u16 { unpack 'v', substr($pe, $_[0], 2) }
sub u32 { unpack 'V', substr($pe, $_[0], 4) }

substr($pe, 0, 2) eq 'MZ' or die "$file: not an executable\n";
my $nt = u32(0x3c);
substr($pe, $nt, 4) eq "PE\0\0" or die "$file: no PE header\n";
my $sections = u16($nt + 6);
my $opt = $nt + 24;
my $magic = u16($opt);
my ($dirs, $base);
if ($magic == 0x10b) { $dirs = $opt + 96; $base = u32($opt + 28); }
elsif ($magic == 0x20b) { $dirs = $opt + 112; $base = 0; }
else { die "$file: unknown optional header\n"; }
my $table = $opt + u16($nt + 20);

sub offset {
  my ($rva) = @_;
  for my $i (0 .. $sections - 1) {
    my $s = $table + 40 * $i;
    my ($vsize, $va, $rsize, $raw) = (u32($s + 8), u32($s + 12), u32($s + 16), u32($s + 20));
    my $size = $vsize > $rsize ? $vsize : $rsize;
    return $rva - $va + $raw if $rva >= $va && $rva < $va + $size;
  }
  die sprintf("%s: address 0x%x lies in no section\n", $file, $rva);
}
sub cstring { my $o = offset($_[0]); my $end = index($pe, "\0", $o); substr($pe, $o, $end - $o) }

my @names;
# Import descriptors: 20 bytes each, the name at +12, ended by one of zeros.
if (my $rva = u32($dirs + 8)) {
  for (my $d = offset($rva); ; $d += 20) {
    last if substr($pe, $d, 20) eq "\0" x 20;
    push @names, cstring(u32($d + 12));
  }
}
# Delay-import descriptors: 32 bytes each, the name at +4 (an address unless bit 0 of the
# attributes says it is relative).
if (my $rva = u32($dirs + 13 * 8)) {
  for (my $d = offset($rva); ; $d += 32) {
    last if substr($pe, $d, 32) eq "\0" x 32;
    my $name = u32($d + 4);
    $name -= $base unless u32($d) & 1;
    push @names, cstring($name) . ' (delayed)';
  }
}

print "$file imports: ", join(', ', @names), "\n";
my @outside = grep { my $n = lc $_; $n =~ s/ \(delayed\)$//; !$allowed{$n} } @names;
print "not taken from the system folder: $_\n" for @outside;
if (defined $expect) {
  my $got = join ',', sort map { my $n = lc $_; $n =~ s/ \(delayed\)$//; $n } @outside;
  exit 0 if $got eq $expect;
  print "expected exactly: $expect\n";
  exit 1;
}
exit(@outside ? 1 : 0);

! The reference for the unit I/O runtime's tests: reads cases from standard input, three
! lines each (an operation with a text length, a format, a value or an input text), and
! prints one line per case: the status class (0, -1 end of file, 1 error) and the result.
program unit_reference
  implicit none
  character(len=8) :: op
  character(len=200) :: fmt, text
  character(len=100) :: buf
  integer :: n, ios, ival
  integer(4) :: b4
  integer(8) :: b8
  real(4) :: x4, r4(3)
  real(8) :: x8

  do
    read(*, '(A8,I4)', iostat=ios) op, n
    if (ios /= 0) exit
    read(*, '(A)') fmt
    read(*, '(A)') text
    buf = ' '
    select case (trim(op))
    case ('WI')
      read(text, *) ival
      write(buf, fmt, iostat=ios) ival
      write(*, '(I2,A,A,A)') cls(ios), ' [', buf, ']'
    case ('WR')
      read(text, '(Z8)') b4
      x4 = transfer(b4, x4)
      write(buf, fmt, iostat=ios) x4
      write(*, '(I2,A,A,A)') cls(ios), ' [', buf, ']'
    case ('WD')
      read(text, '(Z16)') b8
      x8 = transfer(b8, x8)
      write(buf, fmt, iostat=ios) x8
      write(*, '(I2,A,A,A)') cls(ios), ' [', buf, ']'
    case ('RI')
      ival = -7
      read(text(1:n), fmt, iostat=ios) ival
      write(*, '(I2,1X,I0)') cls(ios), ival
    case ('RR')
      x4 = -7.0
      read(text(1:n), fmt, iostat=ios) x4
      write(*, '(I2,1X,Z8.8)') cls(ios), transfer(x4, b4)
    case ('RD')
      x8 = -7.0d0
      read(text(1:n), fmt, iostat=ios) x8
      write(*, '(I2,1X,Z16.16)') cls(ios), transfer(x8, b8)
    case ('LI')
      ival = -7
      read(text(1:n), *, iostat=ios) ival
      write(*, '(I2,1X,I0)') cls(ios), ival
    case ('LR')
      x4 = -7.0
      read(text(1:n), *, iostat=ios) x4
      write(*, '(I2,1X,Z8.8)') cls(ios), transfer(x4, b4)
    case ('LD')
      x8 = -7.0d0
      read(text(1:n), *, iostat=ios) x8
      write(*, '(I2,1X,Z16.16)') cls(ios), transfer(x8, b8)
    case ('L3')
      r4 = -7.0
      read(text(1:n), *, iostat=ios) r4
      write(*, '(I2,3(1X,Z8.8))') cls(ios), transfer(r4(1), b4), transfer(r4(2), b4), &
          transfer(r4(3), b4)
    case default
      write(*, '(A)') 'bad operation'
    end select
  end do

contains

  integer function cls(status)
    integer, intent(in) :: status
    cls = 0
    if (status < 0) cls = -1
    if (status > 0) cls = 1
  end function cls

end program unit_reference
